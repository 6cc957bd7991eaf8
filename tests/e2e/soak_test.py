"""Short runs of the bridge soak (soak_bridge.py): mixed calls from the
local page, many in flight, each settling exactly once with the outcome of
its kind, and a silent standard error; and a flood of wrong-key messages,
which the web process that sends them does not keep."""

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


# What each dropped call left in the web process while the UI process did not
# tell it to forget the call: the promise and the extension's entry for it,
# until the document went (2,000,000 wrong-key messages grew it to 840 MiB).
BYTES_KEPT_PER_UNFORGOTTEN_CALL = 420


class FloodOfWrongKeys(unittest.TestCase):
    """Wrong-key messages through the channel function the transport uses:
    each waits in the web extension's table of calls until the UI process
    drops it and tells the page to forget it."""

    # The web process's memory wanders by some 5 MiB either way as its
    # script heap is collected; 250,000 calls after the warm-up (which the
    # heap takes to settle) make the bound below five times that.
    COUNT = 300000
    WARMUP = 50000

    @classmethod
    def setUpClass(cls):
        cls.page, cls.run_ = soak_bridge.run_flood(SESSION, count=cls.COUNT, warmup=cls.WARMUP, width=500,
                                                   key_size=32, timeout=120)

    def test_the_messages_reach_the_bridge_and_are_dropped(self):
        # Otherwise the memory figures below would prove nothing.
        self.assertIn('ulmok: dropped a call of "greet" with a wrong invocation key "kkkk', self.run_.stderr)

    def test_the_web_process_keeps_nothing_of_them(self):
        pid, before, after, per_call = soak_bridge.web_process_growth(self.page, self.COUNT)
        self.assertGreater(before, 0)
        self.assertGreater(after, 0)
        # A quarter of what each call kept when none was forgotten: that would
        # be 100 MiB over the calls after the warm-up, and the bound lets
        # through 25 MiB. With the calls forgotten, runs grew by -4 to +6 MiB
        # (-15 to +26 bytes a call).
        self.assertLess(per_call, BYTES_KEPT_PER_UNFORGOTTEN_CALL / 4,
                        "web process %s: %d KiB after %d messages, %d KiB after %d"
                        % (pid, before, self.page["sentAtWarmup"], after, self.COUNT))


if __name__ == "__main__":
    harness.main()
