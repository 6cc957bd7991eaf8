# The Linux shell's figures: bridge round trips against the engine's bare
# reply handler, start-up time and the process tree's peak memory, measured
# through ulmok-driver under a virtual display. CTest runs it once with small
# counts so that a broken benchmark is noticed; for the figures run
#   /usr/bin/python3 tests/e2e/bench_bridge.py build/linux/tests/e2e/ulmok-driver
if(TARGET ulmok-driver)
  add_test(NAME bench.bridge_e2e.smoke
           COMMAND "${ULMOK_SYSTEM_PYTHON}" "${ULMOK_SOURCE_ROOT}/tests/e2e/bench_bridge.py"
                   $<TARGET_FILE:ulmok-driver> --count 200 --rounds 1 --starts 1)
  set_tests_properties(bench.bridge_e2e.smoke PROPERTIES LABELS bench TIMEOUT 180)
endif()
