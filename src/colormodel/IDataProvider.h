#pragma once
// The interface of a guide data provider: one open guide database file. A position is the
// 0-based index of a layout row; callers pass only positions below GetSwatchCount().

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class IDataProvider;

// One value of every colour, called in turn; answer nonzero to go on, 0 to stop.
using ProviderValueCallback = int (*)(IDataProvider* provider, unsigned kind, int bookOrder, const double values[3],
                                      void* userData);

class IDataProvider {
public:
    virtual ~IDataProvider() = default;

    virtual bool GetSpectralRange(int& start, int& end, int& step) const = 0;
    virtual bool GetInkBaseNames(std::vector<std::string>& names) const = 0;
    // One field of a colour as text (codes 0 to 25); the answer lives in a shared ring of 32
    // buffers, so it stays intact only until 32 further calls.
    virtual const char* GetDataForSwatch(int position, unsigned field) = 0;
    virtual const char* GetName() const = 0;
    virtual const uint8_t* GetVerticalCover(int* size) = 0;
    virtual const uint8_t* GetHorizontalCover(int* size) = 0;
    virtual const uint8_t* GetProfileData(int* size) = 0;
    virtual const uint8_t* GetSourceImageData(int* size) const = 0;
    virtual int32_t GetCreationDate() const = 0;
    virtual const char* GetUniqueName() const = 0;
    virtual int GetMaxPatchPerPage() const = 0;
    virtual int GetSwatchCount() = 0;
    virtual void GetSpectralValues(int position, std::vector<double>& values) = 0;
    virtual bool GetRovudiCMYKValues(int position, std::vector<double>& values) = 0;
    virtual bool GetSourceSpectralDataInfo(int position, int& start, int& end, int& step) = 0;
    virtual void GetSourceSpectralValues(int position, std::vector<double>& values) = 0;
    virtual void GetInkFormulation(int position, std::vector<double>& percentages) = 0;
    virtual bool HasProfile() = 0;
    virtual bool HasReferenceCMYK() const = 0;
    // Walks one value kind (0 Lab, 1 LCh, 2 sRGB) of every colour; false for other kinds.
    virtual bool EnumerateValues(unsigned kind, ProviderValueCallback callback, void* userData) = 0;
    // Drops the colour records and the cover and profile caches; they load again on demand.
    virtual void Purge() = 0;
};

}  // namespace mv
