#pragma once

#include <stdexcept>

#include <QByteArray>
#include <QVariant>

namespace nrvn {

// A message that cannot be encoded or decoded.
class CodecError : public std::runtime_error {
public:
    explicit CodecError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The host channel's standard binary value encoding. Each value is a type byte
// and its payload, little-endian:
//   0 null, 1 true, 2 false, 3 int32, 4 int64, 6 float64 (8-aligned),
//   7 UTF-8 string, 8 byte list, 12 list, 13 map;
// sizes take one byte below 254, else 254 and two bytes, else 255 and four.
// Integers are always written as int64; int32 is accepted when reading.
// Types from 128 up belong to subclasses (writeValue/readValueOfType).
//
// In QVariant terms: an invalid QVariant (or nullptr) is null, integers read
// back as qint64, strings as QString, byte lists as QByteArray, lists as
// QVariantList and maps (text keys only) as QVariantMap.
class StandardMessageCodec {
public:
    virtual ~StandardMessageCodec() = default;

    // A null message is no bytes at all, and no bytes decode to null.
    QByteArray encodeMessage(const QVariant& message) const;
    QVariant decodeMessage(const QByteArray& message) const;

protected:
    class WriteBuffer {
    public:
        void putUint8(quint8 value) { m_bytes.append(static_cast<char>(value)); }
        void putUint16(quint16 value);
        void putUint32(quint32 value);
        void putInt64(qint64 value);
        void putFloat64(double value);
        void putBytes(const QByteArray& bytes) { m_bytes.append(bytes); }
        void alignTo(int alignment);
        const QByteArray& bytes() const { return m_bytes; }

    private:
        QByteArray m_bytes;
    };

    class ReadBuffer {
    public:
        explicit ReadBuffer(const QByteArray& bytes) : m_bytes(bytes) {}
        quint8 getUint8();
        quint16 getUint16();
        quint32 getUint32();
        qint32 getInt32();
        qint64 getInt64();
        double getFloat64();
        QByteArray getBytes(qsizetype length);
        void alignTo(int alignment);
        bool hasRemaining() const { return m_position < m_bytes.size(); }

    private:
        const char* take(qsizetype length);

        const QByteArray& m_bytes;
        qsizetype m_position = 0;
    };

    virtual void writeValue(WriteBuffer& buffer, const QVariant& value) const;
    virtual QVariant readValueOfType(quint8 type, ReadBuffer& buffer) const;
    QVariant readValue(ReadBuffer& buffer) const;

    static void writeSize(WriteBuffer& buffer, quint32 size);
    static quint32 readSize(ReadBuffer& buffer);
};

}  // namespace nrvn
