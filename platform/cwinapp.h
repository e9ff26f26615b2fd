// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "platform/platform.h"

class CDialog;

// The application object: initialises the platform and runs the program.
class CWinApp {
  public:
    // Holds a reference, so the platform must outlive the application object.
    explicit CWinApp(platform::Platform& platform) : platform_(platform) {}
    virtual ~CWinApp() = default;

    // Succeeds by default; an override decides whether the program goes on.
    virtual bool InitInstance() { return true; }

    platform::Platform& GetPlatform() const { return platform_; }
    CDialog* m_pMainWnd = nullptr;
    const std::string& RegistryKey() const { return registryKey_; }

  protected:
    // Only records the request; ControlContainerEnabled reads it back.
    void EnableControlContainer() { controlContainer_ = true; }
    // Stored as given, with no checks, and returned by RegistryKey.
    void SetRegistryKey(const std::string& key) { registryKey_ = key; }
    bool ControlContainerEnabled() const { return controlContainer_; }

  private:
    platform::Platform& platform_;
    std::string registryKey_;
    bool controlContainer_ = false;
};
