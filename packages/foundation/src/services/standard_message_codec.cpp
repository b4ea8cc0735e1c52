/*
 * Implements the standard binary encoding of QVariant values. encodeMessage writes one value
 * through the virtual writeValue into a WriteBuffer that grows with little-endian fields.
 * decodeMessage reads one value back through readValue, which reads the type byte and hands it to
 * the virtual readValueOfType. Lists and maps recurse through the same virtual calls, so a
 * subclass that adds types also covers values nested inside them. ReadBuffer::take is the one
 * bounds check for every read; it throws CodecError on an overrun, and so do unknown types,
 * non-string map keys and trailing bytes.
 */
#include "services/standard_message_codec.h"

#include <cstring>

#include <QtEndian>
#include <QVariantList>
#include <QVariantMap>

namespace nrvn {

namespace {

// Type bytes on the wire. A value missing from this list, such as 5, falls to the default branch
// when reading.
enum Type : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kList = 12,
    kMap = 13,
};

}  // namespace

void StandardMessageCodec::WriteBuffer::putUint16(quint16 value) {
    // Converted to little-endian first, so the byte order on the wire does not depend on the host.
    const quint16 le = qToLittleEndian(value);
    m_bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void StandardMessageCodec::WriteBuffer::putUint32(quint32 value) {
    const quint32 le = qToLittleEndian(value);
    m_bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void StandardMessageCodec::WriteBuffer::putInt64(qint64 value) {
    const qint64 le = qToLittleEndian(value);
    m_bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void StandardMessageCodec::WriteBuffer::putFloat64(double value) {
    quint64 bits;
    // memcpy copies the double's bit pattern without any numeric conversion, and those bits then
    // travel as an int64.
    std::memcpy(&bits, &value, sizeof bits);
    putInt64(static_cast<qint64>(bits));
}

void StandardMessageCodec::WriteBuffer::alignTo(int alignment) {
    // Pads with zero bytes up to the next multiple of the alignment, counted from the start of the
    // message. Example: a size of 1 with alignment 8 gives (8 - 1) % 8 = 7 zero bytes, and a size
    // of 8 gives (8 - 0) % 8 = 0.
    const qsizetype pad = (alignment - m_bytes.size() % alignment) % alignment;
    m_bytes.append(pad, '\0');
}

const char* StandardMessageCodec::ReadBuffer::take(qsizetype length) {
    // The check compares the length with the bytes left rather than adding it to the position, so
    // a huge length cannot overflow; a negative length is rejected too. Example: with 3 bytes
    // left, a request for 4 throws.
    if (length < 0 || m_bytes.size() - m_position < length)
        throw CodecError(QStringLiteral("Message corrupted: %1 bytes wanted at offset %2 of %3")
                             .arg(length)
                             .arg(m_position)
                             .arg(m_bytes.size()));
    const char* data = m_bytes.constData() + m_position;
    // The returned pointer points into the message bytes and stays valid only while that
    // QByteArray lives.
    m_position += length;
    return data;
}

quint8 StandardMessageCodec::ReadBuffer::getUint8() { return static_cast<quint8>(*take(1)); }

quint16 StandardMessageCodec::ReadBuffer::getUint16() { return qFromLittleEndian<quint16>(take(2)); }

quint32 StandardMessageCodec::ReadBuffer::getUint32() { return qFromLittleEndian<quint32>(take(4)); }

qint32 StandardMessageCodec::ReadBuffer::getInt32() { return qFromLittleEndian<qint32>(take(4)); }

qint64 StandardMessageCodec::ReadBuffer::getInt64() { return qFromLittleEndian<qint64>(take(8)); }

double StandardMessageCodec::ReadBuffer::getFloat64() {
    const quint64 bits = qFromLittleEndian<quint64>(take(8));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray StandardMessageCodec::ReadBuffer::getBytes(qsizetype length) {
    const char* data = take(length);
    return QByteArray(data, length);
}

void StandardMessageCodec::ReadBuffer::alignTo(int alignment) {
    // Both sides align by offset from the start of the message, so the reader skips exactly the
    // padding the writer added.
    take((alignment - m_position % alignment) % alignment);
}

QByteArray StandardMessageCodec::encodeMessage(const QVariant& message) const {
    // An invalid QVariant encodes to no bytes, matching decodeMessage, which turns empty input
    // into an invalid QVariant.
    if (!message.isValid()) return {};
    WriteBuffer buffer;
    writeValue(buffer, message);
    return buffer.bytes();
}

QVariant StandardMessageCodec::decodeMessage(const QByteArray& message) const {
    if (message.isEmpty()) return {};
    ReadBuffer buffer(message);
    QVariant value = readValue(buffer);
    // A message holds exactly one value, so any bytes left over mean it is corrupted.
    if (buffer.hasRemaining()) throw CodecError(QStringLiteral("Message corrupted: bytes left after the value"));
    return value;
}

void StandardMessageCodec::writeSize(WriteBuffer& buffer, quint32 size) {
    // Example: 100 takes one byte; 300 is 254 followed by two bytes; 70000 is 255 followed by four
    // bytes, five bytes in all.
    if (size < 254) {
        buffer.putUint8(static_cast<quint8>(size));
    } else if (size <= 0xffff) {
        buffer.putUint8(254);
        buffer.putUint16(static_cast<quint16>(size));
    } else {
        buffer.putUint8(255);
        buffer.putUint32(size);
    }
}

quint32 StandardMessageCodec::readSize(ReadBuffer& buffer) {
    const quint8 first = buffer.getUint8();
    // Accepts whichever width the writer picked, including a long form used for a small size.
    if (first < 254) return first;
    if (first == 254) return buffer.getUint16();
    return buffer.getUint32();
}

void StandardMessageCodec::writeValue(WriteBuffer& buffer, const QVariant& value) const {
    if (!value.isValid()) {
        buffer.putUint8(kNull);
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Nullptr:
            buffer.putUint8(kNull);
            return;
        case QMetaType::Bool:
            buffer.putUint8(value.toBool() ? kTrue : kFalse);
            return;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Every integer width becomes int64, so the reader always gets qint64.
            buffer.putUint8(kInt64);
            buffer.putInt64(value.toLongLong());
            return;
        case QMetaType::Float:
        case QMetaType::Double:
            buffer.putUint8(kFloat64);
            // The type byte comes first and the padding after it, so the eight-byte value starts
            // at a multiple of eight. Example: in an empty buffer the type byte sits at offset 0
            // and 7 padding bytes follow.
            buffer.alignTo(8);
            buffer.putFloat64(value.toDouble());
            return;
        case QMetaType::QString: {
            // The size written is the UTF-8 byte count, not the character count.
            const QByteArray utf8 = value.toString().toUtf8();
            buffer.putUint8(kString);
            writeSize(buffer, static_cast<quint32>(utf8.size()));
            buffer.putBytes(utf8);
            return;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            buffer.putUint8(kUint8List);
            writeSize(buffer, static_cast<quint32>(bytes.size()));
            buffer.putBytes(bytes);
            return;
        }
        case QMetaType::QVariantList:
        // toList turns a QStringList into a list of QString variants, and each one is then written
        // as a string.
        case QMetaType::QStringList: {
            const QVariantList list = value.toList();
            buffer.putUint8(kList);
            writeSize(buffer, static_cast<quint32>(list.size()));
            for (const QVariant& element : list) writeValue(buffer, element);
            return;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            buffer.putUint8(kMap);
            writeSize(buffer, static_cast<quint32>(map.size()));
            // QVariantMap iterates in key order, so equal maps encode to equal bytes.
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                writeValue(buffer, it.key());
                writeValue(buffer, it.value());
            }
            return;
        }
        default:
            throw CodecError(QStringLiteral("Unsupported value: %1").arg(QString::fromLatin1(value.typeName())));
    }
}

QVariant StandardMessageCodec::readValue(ReadBuffer& buffer) const { return readValueOfType(buffer.getUint8(), buffer); }

QVariant StandardMessageCodec::readValueOfType(quint8 type, ReadBuffer& buffer) const {
    switch (type) {
        case kNull:
            return {};
        case kTrue:
            return true;
        case kFalse:
            return false;
        case kInt32:
            // Widened so that callers see one integer type however the sender encoded it.
            return qint64(buffer.getInt32());
        case kInt64:
            return buffer.getInt64();
        case kFloat64:
            // Same padding rule as the writer; the padding is skipped through take, so a message
            // cut short there throws.
            buffer.alignTo(8);
            return buffer.getFloat64();
        case kString:
            return QString::fromUtf8(buffer.getBytes(readSize(buffer)));
        case kUint8List:
            return buffer.getBytes(readSize(buffer));
        case kList: {
            const quint32 size = readSize(buffer);
            QVariantList list;
            // The count comes from the message, but each element still reads through take, so a
            // count larger than the data throws once the bytes run out.
            for (quint32 i = 0; i < size; ++i) list << readValue(buffer);
            return list;
        }
        case kMap: {
            const quint32 size = readSize(buffer);
            QVariantMap map;
            for (quint32 i = 0; i < size; ++i) {
                const QVariant key = readValue(buffer);
                // Keys are decoded as full values and must be strings, because QVariantMap keys
                // are QString.
                if (key.typeId() != QMetaType::QString) throw CodecError(QStringLiteral("Map key is not a string"));
                map.insert(key.toString(), readValue(buffer));
            }
            return map;
        }
        default:
            throw CodecError(QStringLiteral("Message corrupted: unknown type %1").arg(type));
    }
}

}  // namespace nrvn
