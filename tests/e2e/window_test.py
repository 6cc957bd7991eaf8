"""The window `main` as the system sees it: title, content size, minimum and
maximum, behaviour flags, icon, and the browser view's settings and profile."""

import base64
import os
import unittest

from PIL import Image

import harness

SESSION = None


setUpModule, tearDownModule = harness.module_session(__name__)


class MainWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_ = SESSION.run("ulmok://localhost/", "return document.title;", flags=["--window-info"])
        cls.info = cls.run_.get("window")

    def test_the_run_ends_with_status_zero_when_the_window_closes(self):
        self.assertEqual(self.run_.status, 0, self.run_.stderr)
        self.assertEqual(self.run_.result, "Ulmok App")

    def test_title(self):
        self.assertEqual(self.info["title"], "Ulmok OS")

    def test_content_area_is_1360_by_860_logical_pixels(self):
        self.assertEqual(self.info["scale"], 1)
        self.assertEqual(self.info["size"], {"width": 1360, "height": 860})
        self.assertEqual(self.info["content"], {"width": 1360, "height": 860})

    def test_minimum_960_by_640_and_no_maximum_reach_the_window_manager(self):
        self.assertEqual(self.info["minimum"], {"width": 960, "height": 640})
        self.assertIsNone(self.info["maximum"])

    def test_shrinking_stops_at_the_minimum(self):
        self.assertEqual(self.info["afterShrink"], {"width": 960, "height": 640})

    def test_placed_by_the_system_not_centred(self):
        self.assertEqual(self.info["position"], "system")
        self.assertFalse(self.info["programPosition"])

    def test_behaviour_flags(self):
        for flag, expected in [
            ("resizable", True), ("decorated", True), ("deletable", True), ("skipTaskbar", False),
            ("acceptFocus", True), ("focusOnMap", True), ("visible", True), ("maximized", False),
        ]:
            with self.subTest(flag=flag):
                self.assertEqual(self.info[flag], expected)

    def test_default_window_icon_is_the_32_pixel_application_icon(self):
        icon = self.info["icon"]
        self.assertEqual((icon["width"], icon["height"], icon["alpha"]), (32, 32, True))
        with Image.open(harness.SOURCE_ROOT / "native" / "icons" / "32x32.png") as image:
            expected = image.convert("RGBA").tobytes()
        self.assertEqual(base64.b64decode(icon["rgba"]), expected)

    def test_view_settings(self):
        self.assertFalse(self.info["mediaNeedsGesture"])
        self.assertFalse(self.info["swipeNavigation"])
        # Developer tools: on in debug builds only.
        self.assertEqual(self.info["developerTools"], os.environ.get("ULMOK_DEBUG_BUILD") == "1")

    def test_persistent_profile_under_the_per_user_folders(self):
        self.assertFalse(self.info["ephemeral"])
        self.assertEqual(self.info["dataFolder"], str(SESSION.profile.data_folder))
        self.assertEqual(self.info["cacheFolder"], str(SESSION.profile.cache_folder))
        self.assertTrue((SESSION.profile.data_folder / "cookies.sqlite").is_file())


if __name__ == "__main__":
    harness.main()
