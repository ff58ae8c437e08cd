// The WAV export, bound through the binding's own table of entry points.
#include "songvane/wav_export.h"

#include "binding/entry_points.h"

namespace songvane {

namespace {
// Casts user back to the std::function whose address ExportWav passed; the types must match
// exactly.
void OnProgress(double fraction, void* user) {
  (*static_cast<const std::function<void(double)>*>(user))(fraction);
}
}  // namespace

bool ExportWav(const std::string& module, const std::string& wavPath, const Settings& settings,
               bool replace, const std::function<void(double fraction)>& progress) {
  auto* render = binding::detail::Entry<decltype(SONGVANErenderToWav)>(
      binding::detail::kRenderToWav, "Render");
  // An empty progress passes a null callback, because calling an empty std::function would throw
  // std::bad_function_call. The const_cast only fits the void* parameter; OnProgress restores the
  // const before calling.
  return render(module.c_str(), wavPath.c_str(), settings.MixRate, settings.MixingMode,
                settings.FilterMode, settings.Amplification, settings.Volume,
                progress ? &OnProgress : nullptr,
                const_cast<void*>(static_cast<const void*>(&progress)),
                replace ? SONGVANE_RENDER_REPLACE : 0) != 0;
}

}  // namespace songvane
