#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The buyer's pages in a real browser: Debian's chromium, headless, driven by chromedriver."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import service_support as s  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import NoAlertPresentException  # noqa: E402
from selenium.webdriver.chrome.service import Service as DriverService  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                 "--window-size=390,844", "--user-data-dir=" + profile):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=DriverService(shutil.which("chromedriver")
                                                    or "/usr/bin/chromedriver"),
                              options=options)
    driver.set_page_load_timeout(30)
    return driver


class BuyerPages(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="marvanel-browser-")
        register = ["--register", os.path.join(self.tmp.name, "codes.db")]
        self.codes = s.make_codes(self.tmp.name, register, 3)
        self.service = s.Service(register)
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=self.tmp.name)
        self.driver = browser(self.profile)

    def tearDown(self):
        self.driver.quit()
        self.service.stop()
        self.tmp.cleanup()

    def type_code(self, code):
        self.driver.get(self.service.base + "/")
        box = self.driver.find_element(By.ID, "code")
        box.send_keys(code)
        self.driver.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        WebDriverWait(self.driver, 15).until(lambda d: "/c/" in d.current_url)
        return self.driver.find_element(By.TAG_NAME, "body").text

    def test_a_buyer_checks_codes_by_typing_and_by_the_label_address(self):
        code = self.codes[0]
        first = self.type_code(code)
        self.assertIn("正品", first)
        self.assertIn("此防伪码为首次查询", first)
        self.assertIn(code, first)

        self.driver.get(self.service.base + "/c/" + code)
        second = self.driver.find_element(By.TAG_NAME, "body").text
        self.assertIn("此防伪码已被查询 2 次", second)
        self.assertIn("谨防假冒", second)

        self.assertIn("查无此码，谨防假冒。", self.type_code("NOT-A-REAL-CODE-0000"))

        typed = "<script>alert('x')</script>"
        shown = self.type_code(typed)
        self.assertIn(typed, shown, "the tag shows as plain text")
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        self.assertEqual(self.driver.find_elements(By.TAG_NAME, "script"), [])

        # The page fits a phone's width: nothing wider than the window.
        overflow = self.driver.execute_script(
            "return document.documentElement.scrollWidth - window.innerWidth")
        self.assertLessEqual(overflow, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
