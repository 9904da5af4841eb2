#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Takes docs/admin.png and docs/admin-copies.png: a sample register, `serve --console`, and
chromium headless signed in through selenium.

    MARVANEL_EXECUTABLE=build/bin/marvanel MARVANEL_REGISTER_CODES=build/tests/register_codes \\
        scripts/console_screenshots.py docs
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "serve"))
import service_support as s  # noqa: E402
from browser_test import browser  # noqa: E402
from console_browser_test import NAME, PASSWORD, add_user, check_from  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

BATCHES = [  # quantity, product, date made
    (2000, "明前龙井 250克", "2026-04-02"),
    (5000, "高山乌龙 500克", "2026-09-15"),
    (3000, "桂花红茶 礼盒", "2026-11-20"),
]


def main(out):
    with tempfile.TemporaryDirectory(prefix="marvanel-shots-") as tmp:
        register = ["--register", os.path.join(tmp, "codes.db")]
        codes = []
        for number, (quantity, product, made_on) in enumerate(BATCHES, 1):
            codes.append(s.make_codes(tmp, register, quantity))
            subprocess.run([s.EXE, "batch", "set", str(number), "--product", product,
                            "--made-on", made_on] + register, check=True, capture_output=True)
        subprocess.run([s.EXE, "batch", "suspend", "1"] + register, check=True,
                       capture_output=True)
        add_user(register, NAME, PASSWORD)
        service = s.Service(register, ["--console", "--trust-proxy", "127.0.0.1", "--brand", "云岭茶业",
                                      "--time-zone", "Asia/Shanghai"] + s.NO_LIMIT)
        driver = browser(tempfile.mkdtemp(dir=tmp))
        try:
            for batch, line, networks in ((2, 1207, 4), (3, 88, 3), (2, 4410, 1)):
                for n in range(networks):
                    check_from(service.base, codes[batch - 1][line - 1], "10.%d.3.7" % (40 + n))
            for n in range(6):
                check_from(service.base, codes[2][2017], "10.8.3.7")
            for n in range(30):
                check_from(service.base, codes[1][n], "10.%d.1.1" % n)
            driver.set_window_size(1200, 600)
            driver.get(service.base + "/admin/login")
            driver.find_element(By.ID, "name").send_keys(NAME)
            driver.find_element(By.ID, "password").send_keys(PASSWORD)
            driver.find_element(By.CSS_SELECTOR, "form.login button").click()
            driver.save_screenshot(os.path.join(out, "admin.png"))
            driver.get(service.base + "/admin/copies")
            driver.save_screenshot(os.path.join(out, "admin-copies.png"))
        finally:
            driver.quit()
            service.stop()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs")
