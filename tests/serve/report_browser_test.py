#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A buyer's report of a fake in a real browser: the form's cookie and token as Chromium
keeps and sends them, at a phone's width, and the report as `marvanel reports` lists it."""
import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import service_support as s  # noqa: E402
from browser_test import browser  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


class ReportForm(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="marvanel-report-")
        self.register = ["--register", os.path.join(self.tmp.name, "codes.db")]
        self.codes = s.make_codes(self.tmp.name, self.register, 3)
        self.service = s.Service(self.register)
        self.driver = browser(tempfile.mkdtemp(prefix="profile-", dir=self.tmp.name))

    def tearDown(self):
        self.driver.quit()
        self.service.stop()
        self.tmp.cleanup()

    def fill_and_send(self, place, city, note):
        for name, text in (("place", place), ("city", city), ("note", note)):
            box = self.driver.find_element(By.ID, name)
            box.clear()
            box.send_keys(text)
        self.driver.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        WebDriverWait(self.driver, 15).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, ".result"))
        return self.driver.find_element(By.TAG_NAME, "body").text

    def test_a_buyer_reports_a_fake_and_the_maker_lists_it(self):
        code = self.codes[1]
        self.driver.get(self.service.base + "/report?code=" + urllib.parse.quote(code, safe=""))
        self.assertEqual(self.driver.find_element(By.ID, "code").get_attribute("value"), code)
        # Every label is on screen, whole, within a phone's width; nothing scrolls sideways.
        width = self.driver.execute_script("return window.innerWidth")
        for label in self.driver.find_elements(By.TAG_NAME, "label"):
            self.assertTrue(label.is_displayed(), label.text)
            self.assertGreater(label.size["height"], 10, label.text)
            self.assertLessEqual(label.location["x"] + label.size["width"], width, label.text)
        self.assertLessEqual(self.driver.execute_script(
            "return document.documentElement.scrollWidth - window.innerWidth"), 0)
        labels = self.driver.find_element(By.TAG_NAME, "form").text
        for text in ("购买地点或店铺", "城市", "联系方式", "说明"):
            self.assertIn(text, labels)

        # A form whose cookie is gone is refused and comes back as typed; sent again, it holds.
        self.driver.delete_all_cookies()
        refused = self.fill_and_send("夜市摊位", "杭州", "第一行\n第二行")
        self.assertIn("此页面已过期", refused)
        self.assertEqual(self.driver.find_element(By.ID, "place").get_attribute("value"), "夜市摊位")
        self.driver.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        WebDriverWait(self.driver, 15).until(lambda d: "举报已收到" in d.page_source)
        self.assertIn("举报编号：1", self.driver.find_element(By.TAG_NAME, "body").text)

        listed = subprocess.run([s.EXE, "reports", "--json"] + self.register, check=True,
                                capture_output=True, text=True, timeout=30)
        reports = json.loads(listed.stdout)
        self.assertEqual(len(reports), 1)
        self.assertEqual((reports[0]["batch"], reports[0]["line"]), (1, 2))
        self.assertEqual((reports[0]["place"], reports[0]["note"]), ("夜市摊位", "第一行\n第二行"))
        self.assertEqual(reports[0]["network"], "127.0.0.0/24")


if __name__ == "__main__":
    unittest.main(verbosity=2)
