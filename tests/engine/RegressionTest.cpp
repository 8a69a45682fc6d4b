/*
 * Checks polynomial expansion and the least-squares fits built on it, with one output or several.
 * A basis turns each input sample into monomials ordered by rising degree, and a calculation finds
 * one coefficient per monomial. Each test sets up the basis first, then fits, then reads
 * coefficients or evaluates. Targets are generated from known polynomials, so the fitted
 * coefficients can be compared with the true ones.
 */
#include "engine/core/Status.h"
#include "engine/regression/LinearCalculation.h"
#include "engine/regression/PolynomialFunction.h"

#include <gtest/gtest.h>

#include <vector>

namespace mv::engine {
namespace {

TEST(PolynomialFunction, TermCountsAndOrder) {
    CPolynomialFunction basis;
    EXPECT_EQ(basis.mNumTerms, 0);
    EXPECT_FALSE(basis.mConstant);
    // Two variables of degree d give (d + 1)(d + 2) / 2 - 1 terms without the constant; degree 3
    // gives 4 * 5 / 2 - 1 = 9.
    const int twoVariables[] = {2, 5, 9, 14, 20, 27};
    for (int degree = 1; degree <= 6; ++degree) {
        basis.Setup(2, degree, false);
        EXPECT_EQ(basis.mNumTerms, twoVariables[degree - 1]) << "degree " << degree;
    }

    // The constant adds one term to the five and comes first, ahead of L, C, L2, LC and C2.
    basis.Setup(2, 2, true);
    ASSERT_EQ(basis.mNumTerms, 6);
    const double lc[] = {3, 5};
    // Expand writes mNumTerms values through a bare pointer; nine is the largest count expanded in
    // this test.
    double terms[9];
    basis.Expand(lc, terms);
    const double withConstant[] = {1, 3, 5, 9, 15, 25};
    for (int t = 0; t < 6; ++t) EXPECT_EQ(terms[t], withConstant[t]) << t;

    basis.Setup(3, 2, false);
    ASSERT_EQ(basis.mNumTerms, 9);
    const double x[] = {2, 3, 5};
    basis.Expand(x, terms);
    // The three variables come first, then the products xx, xy, xz, yy, yz, zz: 2 * 2 = 4, 2 * 3 =
    // 6, 2 * 5 = 10 and so on.
    const double expected[] = {2, 3, 5, 4, 6, 10, 9, 15, 25};
    for (int t = 0; t < 9; ++t) EXPECT_EQ(terms[t], expected[t]) << t;

    // Degree 3 in two variables: L, C, L2, LC, C2, L3, L2C, LC2, C3.
    basis.Setup(2, 3, false);
    basis.Expand(lc, terms);
    const double cubic[] = {3, 5, 9, 15, 25, 27, 45, 75, 125};
    for (int t = 0; t < 9; ++t) EXPECT_EQ(terms[t], cubic[t]) << t;
}

TEST(LinearCalculation, RecoversExactPolynomialsAndEvaluates) {
    CPolynomialFunction basis;
    basis.Setup(2, 1, false);
    CLinearCalculation fit(1, &basis);
    const std::vector<double> inputs = {1, 0, 0, 1, 2, 3, -1, 4, 5, -2};
    std::vector<double> targets;
    // Inputs are consecutive pairs, and each target is 2 * first + 3 * second; the pair (2, 3)
    // gives 13.
    for (std::size_t s = 0; s < inputs.size(); s += 2) targets.push_back(2 * inputs[s] + 3 * inputs[s + 1]);
    ASSERT_EQ(fit.Fit(5, inputs.data(), targets.data()), kStatusOK);
    double coefficients[2];
    EXPECT_EQ(fit.GetCoefficients(coefficients), 0);
    EXPECT_NEAR(coefficients[0], 2, 1e-12);
    EXPECT_NEAR(coefficients[1], 3, 1e-12);
    // None of the targets is -1, so an output that Evaluate failed to write would show up.
    std::vector<double> outputs(5, -1);
    fit.Evaluate(5, inputs.data(), outputs.data());
    for (int s = 0; s < 5; ++s) EXPECT_NEAR(outputs[s], targets[s], 1e-11) << s;

    // A cubic without constant term, as the hue model fits its pages.
    basis.Setup(2, 3, false);
    CLinearCalculation cubic(1, &basis);
    const double truth[] = {0.5, -1, 0.02, 0.03, -0.01, 1e-4, -2e-4, 3e-4, 5e-5};
    std::vector<double> points, values;
    // Nine lightness and seven chroma values give 63 samples for nine unknowns. Both steps are
    // exact in binary, so the loops do reach 100 and 120.
    for (double L = 0; L <= 100; L += 12.5) {
        for (double C = 0; C <= 120; C += 20) {
            points.insert(points.end(), {L, C});
            double terms[9], sum = 0;
            const double in[] = {L, C};
            basis.Expand(in, terms);
            for (int t = 0; t < 9; ++t) sum += terms[t] * truth[t];
            values.push_back(sum);
        }
    }
    ASSERT_EQ(cubic.Fit(static_cast<int>(values.size()), points.data(), values.data()), kStatusOK);
    double found[9];
    cubic.GetCoefficients(found);
    // The tolerance has to stay well below the smallest true coefficient, 5e-5, for the comparison
    // to mean anything.
    for (int t = 0; t < 9; ++t) EXPECT_NEAR(found[t], truth[t], 1e-8) << t;
}

TEST(LinearCalculation, RankDeficientInputIsSingularAndKeepsTheOldFit) {
    CPolynomialFunction basis;
    basis.Setup(2, 1, false);
    CLinearCalculation fit(1, &basis);
    const double one[] = {1, 2};
    const double target[] = {8};
    EXPECT_EQ(fit.Fit(1, one, target), kStatusSingular);  // fewer samples than terms
    EXPECT_EQ(fit.Fit(0, one, target), kStatusSingular);  // no samples at all
    // Before any successful fit there is nothing to weigh: outputs are 0, never garbage.
    double out = -1;
    fit.Evaluate(1, one, &out);
    EXPECT_EQ(out, 0.0);

    // These samples determine both coefficients: (1, 0) gives 2, (0, 1) gives 3, and (1, 1) agrees
    // with 2 + 3 = 5.
    const double good[] = {1, 0, 0, 1, 1, 1};
    const double goodTargets[] = {2, 3, 5};
    ASSERT_EQ(fit.Fit(3, good, goodTargets), kStatusOK);
    // Collinear samples: every sample has C = 2 L.
    const double collinear[] = {1, 2, 2, 4, 3, 6, -1, -2};
    const double ys[] = {1, 2, 3, 4};
    // With C = 2 L the two columns are proportional, so four samples still fix only one
    // combination of the coefficients. The failed fit must leave 2 and 3 from the earlier one in
    // place.
    EXPECT_EQ(fit.Fit(4, collinear, ys), kStatusSingular);
    double coefficients[2];
    fit.GetCoefficients(coefficients);
    EXPECT_NEAR(coefficients[0], 2, 1e-12);
    EXPECT_NEAR(coefficients[1], 3, 1e-12);
}

TEST(MultiLinearCalculation, InterleavedTargetsAndOutputs) {
    CPolynomialFunction basis;
    basis.Setup(2, 2, false);
    CMultiLinearCalculation fit(2, &basis);
    // a = L + 2 C^2, b = -3 LC, interleaved per sample.
    std::vector<double> inputs, targets;
    for (double L = 1; L <= 4; ++L) {
        for (double C = -1; C <= 2; ++C) {
            inputs.insert(inputs.end(), {L, C});
            // Each sample adds its two targets side by side, a then b. For L = 2, C = -1 they are
            // 2 + 2 = 4 and 6.
            targets.insert(targets.end(), {L + 2 * C * C, -3 * L * C});
        }
    }
    // Two inputs per sample: 4 * 4 grid points give 32 values and a count of 16.
    const int count = static_cast<int>(inputs.size() / 2);
    ASSERT_EQ(fit.Fit(count, inputs.data(), targets.data()), kStatusOK);
    std::vector<double> outputs(targets.size());
    fit.Evaluate(count, inputs.data(), outputs.data());
    for (std::size_t i = 0; i < targets.size(); ++i) EXPECT_NEAR(outputs[i], targets[i], 1e-10) << i;

    double a[5], b[5];
    EXPECT_EQ(fit.GetCoefficients(0, a), 0);
    EXPECT_EQ(fit.GetCoefficients(1, b), 0);
    // In the term order L, C, L2, LC, C2, a uses the first and last terms and b only the fourth.
    const double expectedA[] = {1, 0, 0, 0, 2}, expectedB[] = {0, 0, 0, -3, 0};
    for (int t = 0; t < 5; ++t) {
        EXPECT_NEAR(a[t], expectedA[t], 1e-10);
        EXPECT_NEAR(b[t], expectedB[t], 1e-10);
    }
    // An output index outside 0 to 1 must return the error and write nothing, so the array is
    // prefilled with a value to watch.
    double untouched[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(fit.GetCoefficients(2, untouched), kStatusIndexOutOfRange);
    EXPECT_EQ(fit.GetCoefficients(-1, untouched), kStatusIndexOutOfRange);
    EXPECT_EQ(untouched[0], 7);

    // Too few samples: the first output's failure is reported.
    EXPECT_EQ(fit.Fit(3, inputs.data(), targets.data()), kStatusSingular);
}

}  // namespace
}  // namespace mv::engine
