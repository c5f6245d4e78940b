// Under the sanitizer build: no leak report for this binary. SDL's session bus
// and Mesa's drivers keep allocations past exit, and the drivers are unloaded
// before the leak check, so their stacks cannot even be suppressed by name.
// Memory errors are still reported.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
