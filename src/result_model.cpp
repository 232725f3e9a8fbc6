/*
 * Option handlers only store the weights path and the switch; the weights are read in a second
 * step, which needs the city count.
 */
#include "result_model.h"

#include "weights.h"

std::vector<valued_option> model_options(result_model* model, const char** weights_path) {
  // The handlers copy both pointers, so their targets must outlive the returned options.
  return {
      {"--weights", "the path of a file of weights",
       [=](const char* value) {
         *weights_path = value;
         return *value != '\0';
       }},
      {"--hide-unlabelled", nullptr,
       [=](const char*) {
         model->hide_unlabelled = true;
         return true;
       }},
  };
}

bool read_model_weights(const char* weights_path, int cities, result_model* model,
                        std::string* err) {
  // Without a path, weight_of() stays 1 for each city.
  if (weights_path == nullptr) return true;
  model->weighted = true;
  return read_weights_file(weights_path, cities, &model->weight, err);
}
