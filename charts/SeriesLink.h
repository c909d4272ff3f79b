// What a PieSerie or BarSerie object holds: a link to one series of a ChartX's
// chart. The chart owns the series and frees it when its ChartX goes; the
// link then finds it gone and the object fails each call with an error. An
// object that a client created by itself has no series at all and fails too.
#pragma once

#include <memory>
#include <string>

#include "platform/ole/Error.h"

namespace charts {

template <class Series>
class SeriesLink {
public:
    // `className`: PieSerie or BarSerie; `adder`: the ChartX member that makes one.
    SeriesLink(const char* className, const char* adder) : className_(className), adder_(adder) {}

    void attach(const std::shared_ptr<Series>& series) {
        series_ = series;
        attached_ = true;
    }

    // The series, held for the length of the call.
    std::shared_ptr<Series> get() const {
        if (!attached_)
            throw ole::Error(std::string(className_) + " has no series: get one from ChartX." + adder_);
        std::shared_ptr<Series> series = series_.lock();
        if (!series) throw ole::Error(std::string("The ChartX of this ") + className_ + " has been released");
        return series;
    }

private:
    const char* className_;
    const char* adder_;
    std::weak_ptr<Series> series_;
    bool attached_ = false;
};

}  // namespace charts
