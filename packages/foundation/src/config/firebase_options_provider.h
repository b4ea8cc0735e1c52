#pragma once

namespace nrvn {

// What an application hands the cloud services to connect with. Linux has no
// cloud facilities, so the desktop provider carries no options and nothing
// reads it; it exists so that the configuration keeps the same shape on every
// platform.
class FirebaseOptionsProvider {
public:
    virtual ~FirebaseOptionsProvider() = default;
};

}  // namespace nrvn
