/*
 * Defines the "RAW" format string and the cloning of symmetric keys.
 */
#include "crypto/key/luzo_secret_key.h"

namespace luzo::crypto::key {

const std::string LuzoSecretKey::FORMAT = "RAW";

LuzoSecretKey* LuzoSecretKey::createClone() const { return _cloneOf(*this, CLAZZ, __LINE__); }

}  // namespace luzo::crypto::key
