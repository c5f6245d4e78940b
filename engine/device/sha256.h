// SHA-256 (FIPS 180-4), small and dependency-free: used to turn machine facts
// into a device identifier that does not give the facts away.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gm {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  void update(std::string_view bytes);
  // Ends the message; the object must not be updated afterwards.
  Digest finish();

  static Digest of(std::string_view bytes);

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t totalBytes_ = 0;
};

std::string toHex(const Sha256::Digest& digest);

}  // namespace gm
