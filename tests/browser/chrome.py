"""Headless Chromium for the web listing's tests and screenshots: Debian's
chromium and chromium-driver driven by python3-selenium, installed from
Debian when missing."""
import os
import shutil
import subprocess
import sys
import tempfile

PACKAGES = ["chromium", "chromium-driver", "python3-selenium", "tidy", "python3-html5lib"]


def install_missing():
    """Installs the Debian packages the browser tests need; False when they
    cannot be had (no root, no package source)."""
    def present():
        try:
            import selenium  # noqa: F401
            import html5lib  # noqa: F401
        except ImportError:
            return False
        return all(shutil.which(tool) for tool in ("chromium", "chromedriver", "tidy"))

    if present():
        return True
    if os.geteuid() != 0 or not shutil.which("apt-get"):
        return False
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    lock = ["-o", "DPkg::Lock::Timeout=600"]
    subprocess.run(["apt-get", "update"] + lock, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["apt-get", "install", "-y"] + lock + PACKAGES, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return present()


class Browser:
    """A headless Chromium with a profile of its own, ended with close()."""

    def __init__(self, width=1200, height=800, dark=False):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.profile = tempfile.mkdtemp(prefix="branok-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--hide-scrollbars",
                     "--user-data-dir=" + self.profile,
                     "--window-size=%d,%d" % (width, height)):
            options.add_argument(flag)
        if dark:
            options.add_argument("--force-dark-mode")
            options.add_argument("--blink-settings=preferredColorScheme=0")
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(executable_path=shutil.which("chromedriver"))
        self.driver = webdriver.Chrome(service=service, options=options)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


def file_url(path, fragment=""):
    from pathlib import Path
    url = Path(os.path.abspath(path)).as_uri()
    return url + ("#" + fragment if fragment else "")


if __name__ == "__main__":
    sys.exit(0 if install_missing() else 1)
