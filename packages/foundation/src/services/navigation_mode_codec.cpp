/*
 * Extends the standard codec with one extra type tag for NavigationMode. A mode is written as that
 * tag followed by its index as a 64-bit integer. It is read back by decoding that integer and
 * mapping it to a mode.
 */
#include "services/navigation_mode_codec.h"

#include "services/navigation_mode.h"

namespace nrvn {

const NavigationModeCodec& NavigationModeCodec::instance() {
    static const NavigationModeCodec codec;
    return codec;
}

void NavigationModeCodec::writeValue(WriteBuffer& buffer, const QVariant& value) const {
    if (value.metaType() == QMetaType::fromType<NavigationMode>()) {
        buffer.putUint8(navigationModeType);
        StandardMessageCodec::writeValue(buffer, qint64(static_cast<int>(value.value<NavigationMode>())));
        return;
    }
    StandardMessageCodec::writeValue(buffer, value);
}

QVariant NavigationModeCodec::readValueOfType(quint8 type, ReadBuffer& buffer) const {
    // A null index reads as an invalid value, which the caller must reject. A non-integer, or an
    // index outside 0 to 2, fails with CodecError.
    if (type != navigationModeType) return StandardMessageCodec::readValueOfType(type, buffer);
    const QVariant index = readValue(buffer);
    if (!index.isValid()) return {};
    if (index.typeId() != QMetaType::LongLong) throw CodecError(QStringLiteral("Navigation mode index is not an integer"));
    const std::optional<NavigationMode> mode = navigationModeFromIndex(index.toLongLong());
    if (!mode) throw CodecError(QStringLiteral("Unknown navigation mode index %1").arg(index.toLongLong()));
    return QVariant::fromValue(*mode);
}

}  // namespace nrvn
