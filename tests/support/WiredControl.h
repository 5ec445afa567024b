#pragma once

// A control and its peers wired as start-up wires it: a root object that
// declares the signals the control connects to (`rootQml`, as the root
// window declares them) and a channel control whose registry has a card in
// slot 1 (the pulse unit is always there).

#include "control/ChannelControl.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QUrl>

#include <functional>
#include <memory>

template <class Control>
struct WiredControl
{
    QQmlApplicationEngine engine;
    std::unique_ptr<QObject> root;
    ChannelControl channel;
    Control control;

    // `prepare` changes the registry before the control is wired.
    explicit WiredControl(const char *rootQml,
        const std::function<void(ChannelModel &)> &prepare = {})
    {
        QQmlComponent component(&engine);
        component.setData(rootQml, QUrl());
        root.reset(component.create());
        channel.mChannelModel.onUnitConnChange(1, 0, true);
        if (prepare)
            prepare(channel.mChannelModel);
        control.init(engine, &channel);
        control.setRootObject(root.get());
        control.initArgs();
    }
};
