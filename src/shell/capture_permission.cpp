#include "shell/capture_permission.h"

namespace vantor::shell {

CaptureVerdict decide_capture(const CaptureRequest& request) {
  if (request.window_label != "main" || !request.own_origin) return CaptureVerdict::kDenyNotOperatorPage;
  if (!request.audio || request.video || request.display) return CaptureVerdict::kDenyNotAudioOnly;
  return CaptureVerdict::kAllow;
}

}  // namespace vantor::shell
