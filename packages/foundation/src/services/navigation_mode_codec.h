#pragma once

#include "services/standard_message_codec.h"

namespace nrvn {

// The standard encoding plus NavigationMode: type 129 followed by the mode's
// index as an int64 value. A QVariant holding a NavigationMode carries it.
class NavigationModeCodec : public StandardMessageCodec {
public:
    static constexpr quint8 navigationModeType = 129;

    static const NavigationModeCodec& instance();

protected:
    void writeValue(WriteBuffer& buffer, const QVariant& value) const override;
    QVariant readValueOfType(quint8 type, ReadBuffer& buffer) const override;
};

}  // namespace nrvn
