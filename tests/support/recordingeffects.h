#pragma once

#include "alerts/effects.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QUrl>

#include <functional>

/// What the alerts asked of the outside world, in order.
struct EffectLog
{
    QList<QPair<QString, QString>> started; ///< program, argument
    bool startFails = false;                ///< programs are asked for but cannot start
    QList<QUrl> opened;
    QStringList sounds;
    QList<QUrl> pages;
    QList<Notification> notifications;
    QStringList closed; ///< the events whose notifications were closed

    bool openFails = false;   ///< the desktop has no program for what it is asked to open
    bool speechFails = false; ///< the speech page cannot be loaded
    /// Why no sound can be played ("nessun dispositivo audio"); empty: sounds play.
    QString soundFailure;
    bool soundFailsLater = false; ///< the sound's failure is found after play() has returned
    bool notifyFails = false;     ///< no notification service shows anything

    /// Acts as the user choosing `action` in the notification of `eventId`.
    std::function<void(const QString &eventId, const QString &action)> chooseAction;
};

/// Effects that only record what they are asked to do, into `log`.
AlertEffects recordingEffects(EffectLog *log);
