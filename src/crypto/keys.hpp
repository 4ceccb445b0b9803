// Key pairs that scripts hold by handle in the interpreter's key lists.
// Each wipes its secret material when destroyed.
#pragma once

#include "crypto/hybrid.hpp"
#include "crypto/signatures.hpp"

namespace kest::crypto {

using Ed25519KeyPair = Ed25519SigningKey;

}  // namespace kest::crypto
