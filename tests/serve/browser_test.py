#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The buyer's pages in a real browser: Debian's chromium, headless, driven by chromedriver."""
import os
import shutil
import subprocess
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


BRAND = "云岭茶业"
CONTACT = "客服电话 400-800-1234"
PRODUCT = "有机绿茶 250克"
# Digits with a check digit, so a mistyped code can be told from an unknown one.
DIGITS_LAYOUT = ("[Options]\r\nCheckCharacter=yes\r\n[Sequence]\r\nSeq=no\r\n"
                 "[part1]\r\nselect=yes\r\ntype=0\r\nlong=12\r\n[part2]\r\nselect=no\r\n"
                 "[part3]\r\nselect=no\r\n[part4]\r\nselect=no\r\n[part5]\r\nselect=no\r\n")


def iso7064_mod_11_10(digits):
    p = 10
    for d in digits:
        s = (p + int(d)) % 10 or 10
        p = (2 * s) % 11
    return str((11 - p) % 10)


class BrandedPages(unittest.TestCase):
    """Every page type at a phone's width, as the brand's service shows it."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="marvanel-brand-")
        self.register = ["--register", os.path.join(self.tmp.name, "codes.db")]
        settings = os.path.join(self.tmp.name, "set.ini")
        with open(settings, "w", encoding="ascii", newline="") as f:
            f.write(DIGITS_LAYOUT)
        self.first = []
        for batch in range(3):
            out = os.path.join(self.tmp.name, f"b{batch}.txt")
            self.marvanel(["generate", "--secure", "--quantity", "4", "--settings", settings,
                           "--output", out, "--product", PRODUCT, "--made-on", "2026-11-20"])
            with open(out, encoding="ascii") as f:
                self.first.append(f.readline().strip())
        self.marvanel(["batch", "suspend", "2"])
        self.marvanel(["batch", "recall", "3"])
        self.service = s.Service(self.register, ["--brand", BRAND, "--contact", CONTACT,
                                                 "--time-zone", "Asia/Shanghai"])
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=self.tmp.name)
        self.driver = browser(self.profile)

    def tearDown(self):
        self.driver.quit()
        self.service.stop()
        self.tmp.cleanup()

    def marvanel(self, args):
        subprocess.run([s.EXE] + args + self.register, check=True, timeout=60,
                       capture_output=True)

    def page(self, code):
        self.driver.get(self.service.base + "/c/" + code)
        return self.driver.find_element(By.TAG_NAME, "body").text

    def report_links(self):
        return [a.get_attribute("href") for a in self.driver.find_elements(By.LINK_TEXT, "举报假冒")]

    def test_every_page_names_the_brand_and_the_contact_and_offers_a_report_where_due(self):
        genuine = self.first[0]
        body = genuine[:-1]
        wrong = body + str((int(genuine[-1]) + 1) % 10)
        made_up = "0" * len(body)
        made_up += iso7064_mod_11_10(made_up)
        cases = [
            # name, code, line on the page, product and time shown, report link
            ("genuine, first check", genuine, "正品：此防伪码为首次查询。", True, False),
            ("repeated", genuine, "此防伪码已被查询 2 次，首次查询时间：", True, True),
            ("unknown", made_up, "查无此码，谨防假冒。", False, True),
            ("suspended", self.first[1], "此防伪码所属的批次已被暂停", True, True),
            ("recalled", self.first[2], "此防伪码所属的批次已被召回", True, True),
            ("invalid", wrong, "防伪码有误，请核对后重新输入", False, False),
        ]
        for name, code, line, registered, report in cases:
            with self.subTest(name):
                text = self.page(code)
                self.assertIn(line, text)
                top = self.driver.find_element(By.CSS_SELECTOR, "main > :first-child")
                self.assertEqual(top.text, BRAND, "the brand is at the top")
                self.assertIn("联系商家：" + CONTACT, text)
                if registered:
                    self.assertIn("产品名称：" + PRODUCT, text)
                    self.assertIn("生产日期：2026年11月20日", text)
                    self.assertRegex(text, r"\d{4}年\d{1,2}月\d{1,2}日 \d\d:\d\d:\d\d 北京时间")
                else:
                    self.assertNotIn(PRODUCT, text)
                    self.assertNotIn("北京时间", text)
                links = self.report_links()
                if report:
                    self.assertEqual(links, [self.service.base + "/report?code=" + code])
                else:
                    self.assertEqual(links, [])
                overflow = self.driver.execute_script(
                    "return document.documentElement.scrollWidth - window.innerWidth")
                self.assertLessEqual(overflow, 0, "the page fits 390 px")

    def test_the_options_come_from_a_file_and_the_command_line_wins(self):
        self.service.stop()
        options = os.path.join(self.tmp.name, "serve.conf")
        with open(options, "w", encoding="utf-8") as f:
            f.write('[serve]\nbrand = "不是这个"\ncontact = "微信 yunling"\n'
                    'time-zone = Asia/Tokyo\n')
        self.service = s.Service(self.register, ["--config", options, "--brand", BRAND])
        text = self.page(self.first[0])
        self.assertIn(BRAND, text)
        self.assertNotIn("不是这个", text)
        self.assertIn("联系商家：微信 yunling", text)
        self.assertRegex(text, r"\d\d:\d\d:\d\d UTC\+09:00")

        for lines, said in (("time-zone = Mars/Base\n", "--time-zone"),
                            ("brand = x\nbogus = 1\n", "bogus")):
            with open(options, "w", encoding="utf-8") as f:
                f.write(lines)
            refused = subprocess.run([s.EXE, "serve", "--config", options] + self.register,
                                     capture_output=True, text=True, timeout=30)
            self.assertEqual(refused.returncode, 2, refused.stderr)
            self.assertIn(said, refused.stderr)

    def test_a_report_address_of_the_brand_takes_the_code(self):
        self.service.stop()
        self.service = s.Service(self.register, ["--report-url",
                                                 "https://brand.example/fakes?c={code}"])
        self.page(self.first[1])
        self.assertEqual(self.report_links(),
                         ["https://brand.example/fakes?c=" + self.first[1]])


if __name__ == "__main__":
    unittest.main(verbosity=2)
