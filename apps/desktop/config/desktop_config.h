#pragma once

#include <QString>

namespace nrvn {

// Vendor-dependent build settings of the desktop application. Every vendor
// link derives from one base URL so that a test (or a staging build) can point
// them all elsewhere: setBaseUrl wins over the NORVANE_BASE_URL environment
// variable, which wins over the built-in value.
class DesktopConfig {
public:
    static QString baseUrl();
    // An empty text drops the override.
    static void setBaseUrl(const QString& url);

    static QString docsBaseUrl();
    static QString downloadUrl();
    static QString updateFileUrl();

    static QString supportAddress();
    static QString playStoreUrl();
    static QString appStoreUrl();
};

}  // namespace nrvn
