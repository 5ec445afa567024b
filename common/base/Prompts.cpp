/*
 * Keeps the process-wide pointer to the installed view, with a silent stand-by behind it, and
 * holds back notices and questions until the view reports that start-up has finished.
 */
#include "base/Prompts.h"

#include <atomic>

namespace {
// What runs while no view is installed: nothing shows, nobody answers.
class SilentPrompts : public Prompts
{
public:
    void notice(PrompText) override { }
    void notice(const QString &, PrompText) override { }
    int ask(PrompText, bool) override { return 0; }
    void hide() override { }
    void showBusy(MsgText) override { }
    void closeBusy(MsgText) override { }
    void setBusyPercentage(int, const QString &) override { }
    // Being false, it also stops the WhenReady methods before they reach notice() or ask().
    bool busyEnabled() const override { return false; }
};

SilentPrompts silentPrompts;
std::atomic<Prompts *> installedPrompts { nullptr };
} // namespace

Prompts &Prompts::current()
{
    // Loaded once: a second load after the test could return null if install(nullptr) ran in
    // between.
    Prompts *prompts = installedPrompts.load();
    return prompts ? *prompts : silentPrompts;
}

void Prompts::install(Prompts *prompts)
{
    installedPrompts.store(prompts);
}

void Prompts::noticeWhenReady(PrompText code)
{
    if (busyEnabled())
        notice(code);
}

void Prompts::noticeWhenReady(const QString &callerText, PrompText code)
{
    if (busyEnabled())
        notice(callerText, code);
}

int Prompts::askWhenReady(PrompText code, bool withCancel)
{
    return busyEnabled() ? ask(code, withCancel) : 0;
}
