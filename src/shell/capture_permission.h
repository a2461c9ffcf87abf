#pragma once
// Which capture requests the shell grants without a prompt: the operator page may open the
// microphone (audio only), which reveals the names of the audio output devices; nothing else.
#include <string_view>

namespace vantor::shell {

struct CaptureRequest {
  std::string_view window_label;
  bool own_origin = false;  // the page is one of the program's own
  bool audio = false;
  bool video = false;
  bool display = false;
};

enum class CaptureVerdict { kAllow, kDenyNotOperatorPage, kDenyNotAudioOnly };

CaptureVerdict decide_capture(const CaptureRequest& request);

}  // namespace vantor::shell
