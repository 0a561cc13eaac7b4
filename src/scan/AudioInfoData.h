#pragma once

// The one object through which a thread reads audio files: an item's stream
// facts (read once, then kept in its cache row) and its fingerprint, through
// the decoder its extension card names (10 the Windows Media reader, 11 the
// media reader, any other FFmpeg). One per thread that reads audio, made and
// deleted on that thread.

#include <atomic>
#include <memory>

#include <QString>

#include "fingerprint/AudioHash.h"

class TAVcodec;
class TMMF;
class TScanItem;
class TWMF;

class TAudioInfoData
{
public:
    // A decoder that cannot be made stays null: FFmpeg's failure is logged,
    // the others' are not (their message is kept for the items that need
    // them).
    explicit TAudioInfoData(const std::atomic<bool>* stopFlag);
    ~TAudioInfoData();
    TAudioInfoData(const TAudioInfoData&) = delete;
    TAudioInfoData& operator=(const TAudioInfoData&) = delete;

    // Makes sure the item has a row and known audio facts. On failure the row
    // is given back, the item's row state is 2 and an ExceptionEx leaves.
    void RetrieveInfo(TScanItem* item);
    // Reads the facts and stores them in the item and its row.
    void RetrieveInfoNext(TScanItem* item);
    // Runs the decoder the item's card names: facts only, or facts and
    // fingerprint. The decoders' exceptions pass through; a decoder that
    // could not be made raises its construction's message (Verbose). 0, or
    // FFmpeg's code: 1 stopped, 3 failed (logged by the decoder).
    std::int32_t CalculateHash(TAudioStreamInfo* info, TScanItem* item, bool factsOnly);

    // The stream record's facts into the item's: duration, audible
    // duration, rate, channels, bit rate, codec; marked known.
    static void CopyFacts(const TAudioStreamInfo& info, TScanItem* item);

    TAVcodec* AVcodec() const { return avcodec_.get(); }
    TWMF* Wmf() const { return wmf_.get(); }
    TMMF* Mmf() const { return mmf_.get(); }

private:
    int Backend(const TScanItem* item) const;
    [[noreturn]] void ThrowMissing(const QString& message, const char* function) const;

    std::unique_ptr<TAVcodec> avcodec_;
    std::unique_ptr<TWMF> wmf_;
    std::unique_ptr<TMMF> mmf_;
    QString avcodecError_;
    QString wmfError_;
    QString mmfError_;
};
