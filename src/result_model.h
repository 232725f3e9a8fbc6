// What a result is judged by beyond the rules of the passes, for the
// programs that take it (mapopt places by it, mapview shows by it): each
// city's weight, and whether a city without a label is left off the map,
// point and all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"

struct result_model {
  bool weighted = false;                  // weights were given
  std::vector<std::int64_t> weight = {};  // per city, when weighted
  bool hide_unlabelled = false;

  std::int64_t weight_of(std::size_t city) const { return weighted ? weight[city] : 1; }
};

// The options that set a model, as both programs take them:
// "--weights FILE", whose path goes to *weights_path, and the switch
// "--hide-unlabelled".
std::vector<valued_option> model_options(result_model* model, const char** weights_path);

// Reads the weights of `cities` cities from the file `weights_path` into
// *model, when a path was given. On failure fills *err with one line.
bool read_model_weights(const char* weights_path, int cities, result_model* model,
                        std::string* err);
