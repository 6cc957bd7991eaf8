"""A short run of the bridge soak (soak_bridge.py): mixed calls from the
local page, many in flight, each settling exactly once with the outcome of
its kind, and a silent standard error."""

import unittest

import harness
import soak_bridge

SESSION = None


setUpModule, tearDownModule = harness.module_session(__name__)


class SoakSmoke(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page, cls.run_ = soak_bridge.run_soak(SESSION, count=3000, warmup=600, width=300, timeout=120)

    def test_every_call_settles_once_with_its_outcome(self):
        self.assertEqual(self.page["unsettled"], 0)
        self.assertEqual(self.page["twice"], 0)
        self.assertEqual(self.page["wrong"], {})

    def test_nothing_is_written_to_standard_error(self):
        self.assertEqual(self.run_.stderr.strip(), "")


if __name__ == "__main__":
    harness.main()
