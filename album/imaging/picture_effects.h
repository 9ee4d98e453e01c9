// The picture-effect library in one include: the numeric core and colour
// models, the tone adjustments, the named filters, the distortion effects,
// resampling and rotation, and the scaled preview (the editor's progress
// panel is album/ui/effect_panel.h). Each header says what its part keeps
// and what is thread-safe.
#pragma once

#include "album/imaging/colour_models.h"
#include "album/imaging/effect_preview.h"
#include "album/imaging/picture_distort.h"
#include "album/imaging/picture_filters.h"
#include "album/imaging/resample.h"
#include "album/imaging/rotate.h"
#include "album/imaging/tone_adjust.h"
