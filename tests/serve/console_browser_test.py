#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The maker's console in a real browser: a real register made by the program, `serve
--console`, Debian's chromium headless driven by chromedriver."""
import os
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import service_support as s  # noqa: E402
from browser_test import browser  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

NAME = "boss"
PASSWORD = "correct horse battery staple"


def add_user(register, name, password):
    """Makes the account with the program's own command; False when the program has none."""
    done = subprocess.run([s.EXE, "console", "add-user", name, "--password-stdin"] + register,
                          input=password + "\n", text=True, timeout=60, capture_output=True)
    if "unknown command 'console'" in done.stderr:
        return False
    if done.returncode != 0:
        raise RuntimeError("console add-user failed: " + done.stderr)
    return True


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def http(base, path, data=None, headers=None):
    """(status, headers, body bytes) of one request; redirects are not followed."""
    body = urllib.parse.urlencode(data).encode() if isinstance(data, dict) else data
    request = urllib.request.Request(base + path, data=body, headers=headers or {})
    if isinstance(data, dict):
        request.add_header("Content-Type", "application/x-www-form-urlencoded")
    opener = urllib.request.build_opener(NoRedirect)
    try:
        with opener.open(request, timeout=20) as response:
            return response.status, response.headers, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


def check_from(base, code, client):
    """A buyer's check through the trusted proxy on 127.0.0.1 for `client`. A busy answer
    (503: the register took longer than the service waits, on a loaded machine) is tried
    again, as a buyer's app would."""
    for _ in range(5):
        status, _, _ = http(base, "/api/v1/checks", ('{"code": "%s"}' % code).encode(),
                            {"Content-Type": "application/json", "X-Forwarded-For": client})
        if status != 503:
            break
        time.sleep(1)
    return status


class Console:
    """Tests for one register kind; the subclasses name it."""
    KIND = ""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="marvanel-console-")
        self.addCleanup(self.tmp.cleanup)  # after tearDown, and also when setUp skips
        kinds = dict(s.registers(self.tmp.name))
        if self.KIND not in kinds:
            self.skipTest("no PostgreSQL cluster: run through scripts/with-postgres.sh")
        self.register = kinds[self.KIND]
        self.codes = s.make_codes(self.tmp.name, self.register, 3)
        self.service = None
        self.driver = None
        if not add_user(self.register, NAME, PASSWORD):
            self.skipTest("this build makes no console accounts yet")
        self.driver = browser(tempfile.mkdtemp(prefix="profile-", dir=self.tmp.name))

    def tearDown(self):
        if self.driver:
            self.driver.quit()
        if self.service:
            self.service.stop()

    def serve(self, *extra):
        self.service = s.Service(self.register, ["--console", "--trust-proxy", "127.0.0.1"] +
                                 s.NO_LIMIT + list(extra))
        self.base = self.service.base

    def text(self):
        return self.driver.find_element(By.TAG_NAME, "body").text

    def sign_in(self, password=PASSWORD):
        self.driver.get(self.base + "/admin/login")
        self.driver.find_element(By.ID, "name").send_keys(NAME)
        self.driver.find_element(By.ID, "password").send_keys(password)
        self.press(self.driver.find_element(By.CSS_SELECTOR, "form.login button"))
        return self.text()

    def press(self, button):
        """Clicks and waits until the page the button leads to has replaced it."""
        button.click()

        def gone(_):
            try:
                button.is_enabled()
                return False
            except WebDriverException:  # stale, or (chromedriver) a node of no document
                return True
        WebDriverWait(self.driver, 30).until(gone)

    def click(self, xpath):
        """Presses a button and waits for the page it leads to."""
        self.press(self.driver.find_element(By.XPATH, xpath))

    def session_cookie(self):
        return "mv_session=" + self.driver.get_cookie("mv_session")["value"]

    def test_sign_in_wrong_password_waits_and_sign_out(self):
        self.serve()
        self.driver.get(self.base + "/admin/copies")
        self.assertTrue(self.driver.current_url.endswith("/admin/login"))
        self.assertEqual(http(self.base, "/admin/api/batches")[0], 401)

        # Each failure doubles the account's wait: 1 s, 2 s, 4 s.
        for wait in (1, 2, 4):
            self.assertIn("用户名或密码错误", self.sign_in("wrong %d" % wait))
            if wait < 4:
                time.sleep(wait + 0.2)
        # Even the right password must wait now.
        self.assertIn("登录尝试过多", self.sign_in())
        self.assertIsNone(self.driver.get_cookie("mv_session"))
        time.sleep(4.2)
        shown = self.sign_in()
        self.assertTrue(self.driver.current_url.endswith("/admin/"), shown)
        self.assertIn("正常", shown)  # batch 1's state, beside its buttons
        self.assertIn("退出 boss", shown)
        cookie = self.driver.get_cookie("mv_session")
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie["sameSite"], "Strict")
        self.assertEqual(cookie["path"], "/admin")
        self.assertFalse(cookie["secure"])
        status, _, body = http(self.base, "/admin/api/batches",
                               headers={"Cookie": self.session_cookie()})
        self.assertEqual(status, 200, body)

        self.click("//header//button")
        self.assertTrue(self.driver.current_url.endswith("/admin/login"))
        self.driver.get(self.base + "/admin/")
        self.assertTrue(self.driver.current_url.endswith("/admin/login"))

    def test_an_idle_session_ends(self):
        self.serve("--console-idle", "3")
        self.assertEqual(s.check(self.base, self.codes[0])[0], 200)
        self.sign_in()
        self.driver.get(self.base + "/admin/checks")
        self.assertIn("全部批次", self.text())
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "svg.chart")), 2)
        time.sleep(4)
        self.driver.get(self.base + "/admin/checks")
        self.assertTrue(self.driver.current_url.endswith("/admin/login"))

    def test_posts_without_their_token_are_refused(self):
        self.serve()
        # The form's cookie is Secure only when the trusted proxy says the page came over https.
        for proto, secure in (("https", True), ("http", False)):
            _, headers, _ = http(self.base, "/admin/login", headers={"X-Forwarded-Proto": proto})
            self.assertEqual("; Secure" in headers["Set-Cookie"], secure, proto)
        # Signing in without the form's cookie and token.
        status, _, _ = http(self.base, "/admin/login", {"name": NAME, "password": PASSWORD})
        self.assertEqual(status, 403)
        self.sign_in()
        cookie = {"Cookie": self.session_cookie()}
        for fields in ({"batch": "1", "state": "suspended"},
                       {"batch": "1", "state": "suspended", "csrf": "1.forged"},
                       {"batch": "1", "state": "recalled", "confirm": "yes", "csrf": ""}):
            with self.subTest(fields=fields):
                request = urllib.request.Request(self.base + "/admin/state",
                                                 urllib.parse.urlencode(fields).encode(),
                                                 dict(cookie, **{"Content-Type":
                                                      "application/x-www-form-urlencoded"}))
                with self.assertRaises(urllib.error.HTTPError) as refused:
                    urllib.request.urlopen(request, timeout=20)
                self.assertEqual(refused.exception.code, 403)
        self.assertEqual(http(self.base, "/admin/logout", {}, cookie)[0], 403)
        self.assertEqual(s.check(self.base, self.codes[0])[1]["status"], "genuine")

    def test_a_suspend_and_a_recall_show_on_the_buyers_page_at_once(self):
        self.serve()
        code = self.codes[0]
        self.sign_in()
        self.click("//button[text()='暂停']")
        self.assertIn("已暂停", self.text())
        self.driver.get(self.base + "/c/" + code)
        self.assertIn("已暂停", self.text())

        self.driver.get(self.base + "/admin/")
        self.click("//button[text()='召回…']")
        self.assertIn("确定召回批次 1 吗", self.text())
        self.driver.get(self.base + "/c/" + code)
        self.assertIn("已暂停", self.text(), "the first step of a recall changes nothing")
        self.driver.get(self.base + "/admin/")
        self.click("//button[text()='召回…']")
        self.click("//button[text()='确认召回批次 1']")
        self.assertIn("已召回", self.text())
        self.driver.get(self.base + "/c/" + code)
        self.assertIn("已召回", self.text())

        self.driver.get(self.base + "/admin/")
        self.click("//button[text()='恢复']")
        self.driver.get(self.base + "/c/" + code)
        self.assertIn("此防伪码已被查询 4 次", self.text())

    def test_copies_and_guessing_are_listed(self):
        self.serve()
        copied, local = self.codes[0], self.codes[1]
        for network in ("10.1.0.5", "10.2.0.5", "10.3.0.5"):
            self.assertEqual(check_from(self.base, copied, network), 200)
        for client in ("10.9.0.1", "10.9.0.2", "10.9.0.1"):
            self.assertEqual(check_from(self.base, local, client), 200)
        for n in range(21):
            self.assertEqual(check_from(self.base, "T9-NO-SUCH-CODE-%d" % n, "10.7.0.%d" % n), 200)

        self.sign_in()
        self.driver.get(self.base + "/admin/copies")
        shown = self.text()
        self.assertIn("批次 1 第 1 行", shown)
        self.assertNotIn("批次 1 第 2 行", shown)
        overflow = self.driver.execute_script(
            "return document.documentElement.scrollWidth - window.innerWidth")
        self.assertLessEqual(overflow, 0, "the page itself fits a phone; tables scroll")

        status, headers, body = http(self.base, "/admin/copies?format=csv",
                                     headers={"Cookie": self.session_cookie()})
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/csv"))
        self.assertTrue(body.startswith(b"\xef\xbb\xbf"))
        rows = body.decode("utf-8-sig").splitlines()
        self.assertEqual(len(rows), 2, rows)
        self.assertTrue(rows[1].startswith("批次 1 第 1 行,3,3,"), rows)

        self.driver.get(self.base + "/admin/guessing")
        self.assertIn("10.7.0.0/24", self.text())
        self.assertNotIn("10.9.0.0/24", self.text())


class SqliteConsole(Console, unittest.TestCase):
    KIND = "sqlite"


class PostgresConsole(Console, unittest.TestCase):
    KIND = "postgresql"


if __name__ == "__main__":
    unittest.main(verbosity=2)
