/*
 * Forms the CRTP layer between Stan's model base and a concrete Model, which derives from
 * model_interface<Model> and supplies the *_impl bodies and output_length; each entry point
 * reaches them through a static downcast. The Eigen and std::vector overloads of each operation
 * share one body, and an empty integer-parameter vector is passed wherever the body's signature
 * asks for one. A derived constructor must read its data and then call set_counts, because
 * output_length and the parameter count depend on the data, and Stan reads num_params_r__ from the
 * base. Output buffers are reset to quiet NaN before the write and unconstrain bodies run, so a
 * slot the body leaves unwritten reads as NaN.
 */
#ifndef TANDREL_MODELS_COMMON_MODEL_INTERFACE_HPP
#define TANDREL_MODELS_COMMON_MODEL_INTERFACE_HPP

#include <models/common/counts.hpp>
#include <stan/model/model_header.hpp>
#include <limits>
#include <ostream>
#include <vector>

namespace tandrel {

/**
 * The entry points that Stan's services and rstan's fit class call on every
 * model, over the model's own bodies: log_prob_impl, write_array_impl,
 * transform_inits_impl, unconstrain_array_impl and output_length. They only
 * size outputs (exactly, filled with quiet NaN) and forward.
 */
template <typename Model>
class model_interface : public stan::model::model_base_crtp<Model> {
 public:
  // set_counts later replaces this count with the one derived from the data.
  explicit model_interface(size_t num_params_r)
      : stan::model::model_base_crtp<Model>(num_params_r) {}

  template <typename RNG>
  inline void write_array(RNG& base_rng, Eigen::Matrix<double, -1, 1>& params_r,
                          Eigen::Matrix<double, -1, 1>& vars,
                          const bool emit_transformed_parameters = true,
                          const bool emit_generated_quantities = true,
                          std::ostream* pstream = nullptr) const {
    // n depends on the flags; the buffer is resized only when its length differs, so a vector
    // reused across draws keeps its allocation.
    const size_t n
        = model().output_length(emit_transformed_parameters, emit_generated_quantities);
    std::vector<int> params_i;
    if (static_cast<size_t>(vars.size()) != n) {
      vars.resize(n);
    }
    vars.setConstant(std::numeric_limits<double>::quiet_NaN());
    model().write_array_impl(base_rng, params_r, params_i, vars,
                             emit_transformed_parameters, emit_generated_quantities,
                             pstream);
  }

  template <typename RNG>
  inline void write_array(RNG& base_rng, std::vector<double>& params_r,
                          std::vector<int>& params_i, std::vector<double>& vars,
                          bool emit_transformed_parameters = true,
                          bool emit_generated_quantities = true,
                          std::ostream* pstream = nullptr) const {
    // Unlike the Eigen overload, this builds a new vector on every call, replacing the caller's
    // storage even when its length already matches.
    vars = std::vector<double>(
        model().output_length(emit_transformed_parameters, emit_generated_quantities),
        std::numeric_limits<double>::quiet_NaN());
    model().write_array_impl(base_rng, params_r, params_i, vars,
                             emit_transformed_parameters, emit_generated_quantities,
                             pstream);
  }

  template <bool propto__, bool jacobian__, typename T_>
  inline T_ log_prob(Eigen::Matrix<T_, -1, 1>& params_r,
                     std::ostream* pstream = nullptr) const {
    Eigen::Matrix<int, -1, 1> params_i;
    return model().template log_prob_impl<propto__, jacobian__>(params_r, params_i,
                                                                pstream);
  }

  template <bool propto__, bool jacobian__, typename T_>
  inline T_ log_prob(std::vector<T_>& params_r, std::vector<int>& params_i,
                     std::ostream* pstream = nullptr) const {
    return model().template log_prob_impl<propto__, jacobian__>(params_r, params_i,
                                                                pstream);
  }

  inline void transform_inits(const stan::io::var_context& context,
                              Eigen::Matrix<double, -1, 1>& params_r,
                              std::ostream* pstream = nullptr) const final {
    // Routes through the std::vector overload, which resizes to num_params_r__, so params_r then
    // takes that length whatever it had before. For example, a caller passing a length-0 vector to
    // a model with 4 unconstrained parameters gets back 4 values.
    std::vector<double> params_r_vec(params_r.size());
    std::vector<int> params_i;
    transform_inits(context, params_i, params_r_vec, pstream);
    params_r = Eigen::Map<Eigen::Matrix<double, -1, 1>>(params_r_vec.data(),
                                                        params_r_vec.size());
  }

  inline void transform_inits(const stan::io::var_context& context,
                              std::vector<int>& params_i, std::vector<double>& vars,
                              std::ostream* pstream = nullptr) const {
    // resize keeps the leading values vars already held, and nothing here resets them before the
    // body runs, unlike unconstrain_array.
    vars.resize(this->num_params_r__);
    model().transform_inits_impl(context, vars, pstream);
  }

  inline void unconstrain_array(const std::vector<double>& params_constrained,
                                std::vector<double>& params_unconstrained,
                                std::ostream* pstream = nullptr) const {
    const std::vector<int> params_i;
    params_unconstrained = std::vector<double>(this->num_params_r__,
                                               std::numeric_limits<double>::quiet_NaN());
    model().unconstrain_array_impl(params_constrained, params_i, params_unconstrained,
                                   pstream);
  }

  inline void unconstrain_array(const Eigen::Matrix<double, -1, 1>& params_constrained,
                                Eigen::Matrix<double, -1, 1>& params_unconstrained,
                                std::ostream* pstream = nullptr) const {
    const std::vector<int> params_i;
    // Resized only on a length mismatch, then NaN-filled in full so that no value from an earlier
    // call survives.
    if (static_cast<size_t>(params_unconstrained.size()) != this->num_params_r__) {
      params_unconstrained.resize(this->num_params_r__);
    }
    params_unconstrained.setConstant(std::numeric_limits<double>::quiet_NaN());
    model().unconstrain_array_impl(params_constrained, params_i, params_unconstrained,
                                   pstream);
  }

 protected:
  /**
   * Length of write_array's output from the lengths of its three blocks,
   * each included by its flag.
   */
  static size_t output_blocks(bool emit_transformed_parameters,
                              bool emit_generated_quantities, count_t params,
                              count_t transformed, count_t generated) {
    // Example: params 3, transformed 2 and generated 5 give 10 with both flags, 8 with generated
    // only and 3 with neither. The sum is formed in count_t before the cast.
    return static_cast<size_t>(params + (emit_transformed_parameters ? transformed : 0)
                               + (emit_generated_quantities ? generated : 0));
  }

  /**
   * The constructor's last step, once the data are read: the number of
   * unconstrained parameters, after checking that it and the full output
   * length fit the int sizes of Stan and rstan.
   */
  void set_counts(const char* function, std::initializer_list<named_size> sizes,
                  count_t unconstrained) {
    // Both checks run before num_params_r__ changes; a failing one throws std::length_error naming
    // the sizes given, so the constructor ends without a usable count.
    check_count(function, "unconstrained parameters", unconstrained, sizes);
    check_count(function, "output values",
                static_cast<count_t>(model().output_length(true, true)), sizes);
    this->num_params_r__ = static_cast<size_t>(unconstrained);
  }

 private:
  // Assumes, as the CRTP pattern requires, that this object is a Model; every entry point reaches
  // the model's bodies through it.
  const Model& model() const { return static_cast<const Model&>(*this); }
};

}  // namespace tandrel

#endif
