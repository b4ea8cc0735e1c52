#pragma once

// A host that does answer: it records every message and replies with the
// bytes it was given (none for no reply).

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include "services/binary_messenger.h"
#include "services/navigation_mode.h"
#include "services/navigation_mode_codec.h"

namespace nrvn::testing {

class RecordingMessenger : public BinaryMessenger {
public:
    static RecordingMessenger replying(const QVariant& reply) {
        RecordingMessenger messenger;
        messenger.reply = NavigationModeCodec::instance().encodeMessage(reply);
        return messenger;
    }

    QCoro::Task<std::optional<QByteArray>> send(QString channel, QByteArray message) override {
        channels << channel;
        messages << message;
        // QCoro 0.8 moves from whatever co_return names, so hand it a copy.
        std::optional<QByteArray> answer = reply;
        co_return answer;
    }

    std::optional<QByteArray> reply;
    QList<QString> channels;
    QList<QByteArray> messages;
};

}  // namespace nrvn::testing
