#pragma once

// The program's JSON codec: values, the strict parser, the writers and the byte-array fast path.
#include "json/byte_array.h"
#include "json/parser.h"
#include "json/record.h"
#include "json/utf8.h"
#include "json/value.h"
#include "json/writer.h"
