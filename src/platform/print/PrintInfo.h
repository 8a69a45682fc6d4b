/*
 * Holds the settings of one print job, which UIPrintInteractionController passes to the print
 * target before it draws.
 */
#pragma once
// What a print job is: its name, the kind of output and the page orientation.
#include <memory>
#include <string>

namespace mv {

// The print controller tells just Grayscale apart; General and Photo give the same output there.
enum class UIPrintInfoOutputType { General = 0, Photo = 1, Grayscale = 2 };
enum class UIPrintInfoOrientation { Portrait = 0, Landscape = 1 };

class UIPrintInfo {
public:
    // Makes a new object with default settings at each call, so changes to one job do not reach
    // another.
    static std::shared_ptr<UIPrintInfo> printInfo() { return std::make_shared<UIPrintInfo>(); }

    const std::string& jobName() const { return jobName_; }
    void setJobName(std::string name) { jobName_ = std::move(name); }
    UIPrintInfoOutputType outputType() const { return outputType_; }
    void setOutputType(UIPrintInfoOutputType type) { outputType_ = type; }
    UIPrintInfoOrientation orientation() const { return orientation_; }
    void setOrientation(UIPrintInfoOrientation orientation) { orientation_ = orientation; }

private:
    std::string jobName_;
    UIPrintInfoOutputType outputType_ = UIPrintInfoOutputType::General;
    UIPrintInfoOrientation orientation_ = UIPrintInfoOrientation::Portrait;
};

}  // namespace mv
