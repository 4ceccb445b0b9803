// Key pairs that scripts hold by index.
// (Filled in by the crypto work; empty until then.)
#pragma once

namespace kest::crypto {

struct HybridKeyPair {};
struct Ed25519KeyPair {};
struct MlDsaKeyPair {};

}  // namespace kest::crypto
