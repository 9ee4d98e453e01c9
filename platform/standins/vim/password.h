// Salted password hashes of the simulated post office's users: crypt(3) in
// the SHA-512 form ("$6$" with a 16-character salt drawn from the system's
// random source). Only the hash is ever stored; nothing here keeps, logs or
// shows a password. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace orvo::vim::password {

// The hash of `password` under a new salt. Throws std::runtime_error when no
// salt or hash can be made.
std::string Hash(std::string_view password);
// Whether `password` hashes to `stored` (compared in constant time). A
// stored text that is no hash of this form matches nothing.
bool Matches(std::string_view password, const std::string& stored);

}  // namespace orvo::vim::password
