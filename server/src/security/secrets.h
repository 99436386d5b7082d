#pragma once
// Secret configuration values at rest: "enc:v1:" + unpadded Base64 of
// nonce(12) | ciphertext | tag(16), AES-256-GCM under SHA-256 of the key material
// (POS_LOCAL_SECRET_KEY when set, else the text of ./data/local_secret.key).
#include <string>
#include <string_view>

namespace pos::security {

std::string EncryptSecret(std::string_view plain);
std::string DecryptSecret(std::string_view stored);
bool IsEncryptedSecret(std::string_view text);

// The 32-byte key for the current key material.
std::string deriveMachineKey();

// The seed text, loaded (or created) once per process. A seed file that exists
// but cannot be read is an error that stays for the process's life: generating
// a new key would make every stored secret unreadable.
std::string mustLoadLocalSecretSeed();
std::string loadOrCreateLocalSecretSeed();

// Loads the seed now and throws its error, so start-up can stop with a clear
// message instead of failing later on the first secret.
void EnsureLocalSecretSeed();

}  // namespace pos::security
