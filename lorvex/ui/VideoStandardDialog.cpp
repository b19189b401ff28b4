/*
 * Takes the frame rate text and the PAL button back into the values, changing neither value if the
 * rate is refused.
 */
#include "lorvex/ui/VideoStandardDialog.h"

#include <climits>

namespace ui {

DialogCheck VideoStandardDialog::Accept(const VideoStandardControls& controls,
                                        VideoStandardValues& values) {
    FieldReader reader;
    int frame_rate = 0;
    // The limits span the whole int range, so they exclude no number that fits an int.
    if (!reader.Int(kFrameRateEdit, controls.frame_rate, INT_MIN, INT_MAX, frame_rate))
        return reader.Result();
    values.frame_rate = frame_rate;
    values.standard = controls.pal_checked ? 1 : 0;
    return DialogCheck::Accept();
}

}  // namespace ui
