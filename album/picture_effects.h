// The picture-effect library in one include: the numeric core and colour
// models, the tone adjustments, the named filters, the distortion effects,
// resampling and rotation, the scaled preview and the progress panel. Each header says what its part
// keeps and what is thread-safe.
#pragma once

#include "album/colour_models.h"
#include "album/effect_panel.h"
#include "album/effect_preview.h"
#include "album/picture_distort.h"
#include "album/picture_filters.h"
#include "album/resample.h"
#include "album/rotate.h"
#include "album/tone_adjust.h"
