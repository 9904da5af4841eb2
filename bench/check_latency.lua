-- SPDX-License-Identifier: MIT
-- wrk script: one connection POSTs a check of the codes in $MARVANEL_BENCH_CODES every
-- 20 ms (50 checks a second), to time checks while a batch is being registered.
local codes = {}
for line in io.lines(os.getenv("MARVANEL_BENCH_CODES")) do
  line = line:gsub("\r$", "")  -- the code files end their lines in CR LF
  if #line > 0 then codes[#codes + 1] = line end
end
local next_code = 0
local headers = { ["Content-Type"] = "application/json" }

request = function()
  next_code = next_code % #codes + 1
  return wrk.format("POST", "/api/v1/checks", headers, '{"code":"' .. codes[next_code] .. '"}')
end

delay = function()
  return 20
end
