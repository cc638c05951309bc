#pragma once
// Protected storage for secrets such as the remembered password: the desktop's secret service
// (libsecret) when one is running, otherwise a file in the data folder that only the user may
// read (mode 0600). Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spire::platform {

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    // Empty when the key holds nothing or cannot be read.
    virtual std::optional<std::string> Get(std::string_view key) = 0;
    // Storing the empty text forgets the key. False when the value could not be stored.
    virtual bool Set(std::string_view key, std::string_view value) = 0;
    // "secret service" or "file", for diagnostics.
    virtual const char* Kind() const = 0;
};

struct CredentialStoreOptions {
    // How long the secret service may take to say whether it is there.
    double probeTimeoutSeconds = 1;
};

// The secret-service store when a secret service answers on the session bus within the probe
// time-out, else the file store at `dataDir`/credentials. Never waits on a missing session bus.
std::unique_ptr<CredentialStore> OpenCredentialStore(const std::string& dataDir,
                                                     const CredentialStoreOptions& options = {});

// The file store alone; the file is created on the first write.
std::unique_ptr<CredentialStore> OpenFileCredentialStore(const std::string& path);

// The secret-service store alone; null when no secret service answers.
std::unique_ptr<CredentialStore> OpenSecretServiceCredentialStore(
    const CredentialStoreOptions& options = {});

}  // namespace spire::platform
