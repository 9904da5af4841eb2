-- SPDX-License-Identifier: MIT
-- wrk script: POSTs checks of the codes in $MARVANEL_BENCH_CODES, one after another.
local codes = {}
for line in io.lines(os.getenv("MARVANEL_BENCH_CODES")) do
  if #line > 0 then codes[#codes + 1] = line end
end
local next_code = math.random(#codes)
local headers = { ["Content-Type"] = "application/json" }

request = function()
  next_code = next_code % #codes + 1
  return wrk.format("POST", "/api/v1/checks", headers, '{"code":"' .. codes[next_code] .. '"}')
end
