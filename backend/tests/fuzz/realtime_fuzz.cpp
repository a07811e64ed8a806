// Fuzzes realtime frames in both serializer versions through a session, joins and token pushes included.
#include "auth/jwt.hpp"
#include "realtime/realtime_frame.hpp"
#include "realtime/realtime_session.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const korvane::JwtSigner signer(std::string(48, 's'));
  static const std::string token = signer.sign({{"sub", "u1"}, {"role", "authenticated"}, {"exp", 2'000'000'000}});
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto vsn : {korvane::RealtimeVsn::v1, korvane::RealtimeVsn::v2}) {
    if (auto frame = korvane::decode_realtime_frame(text, vsn)) (void)korvane::encode_realtime_frame(*frame, vsn);
    korvane::RealtimeSession session(signer, vsn, token, [] { return 1'700'000'000LL; });
    // A session already on the private channel sees the input after a join, as a client would send it.
    session.receive(vsn == korvane::RealtimeVsn::v1
                        ? R"({"topic":"realtime:user:u1","event":"phx_join","ref":"1","join_ref":"1","payload":{"config":{"private":true}}})"
                        : R"(["1","1","realtime:user:u1","phx_join",{"config":{"private":true}}])");
    (void)session.receive(text);
    (void)session.broadcast("user:u1", "notification", {{"id", 1}});
  }
  return 0;
}
