#pragma once

#include "ArgsSetting.h"

#include <QLatin1String>

// The ordinary setting of a control: a value equal to `member` changes
// nothing; otherwise `member` takes it, `apply` hands it on to the model,
// `file` stores it under `key` and is rewritten, and `notify` of `control`
// tells the screens, in that order.
template <class Control, class T, class Apply>
void storeSetting(Control *control, T &member, const T &value, ArgsSetting &file, const char *key,
    Apply apply, void (Control::*notify)())
{
    if (value == member)
        return;
    member = value;
    apply(value);
    file.setLevel1(QLatin1String(key), value, true);
    emit(control->*notify)();
}
