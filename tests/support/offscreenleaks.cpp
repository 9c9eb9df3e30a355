// Linked into test programs that run a QGuiApplication on the offscreen platform.
// Qt 5.15's offscreen platform never frees its screen and cursor; those blocks
// are made while the platform integration is created, so full stacks are needed
// to suppress exactly them and nothing of ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n";
}
#endif
