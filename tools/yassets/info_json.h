// The information documents the inspect library makes, as report JSON.
#pragma once

#include "asset_entry.h"
#include "info_document.h"

// As FormatJson writes it (reals that are not finite become null).
Json ToJson(const InfoValue& value);
