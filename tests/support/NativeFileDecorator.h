// A text file's half (TextFileNative.h) that hands every call on to the
// platform's own: the tests derive from it to make one call fail on purpose.
#pragma once

#include "TextFileNative.h"

#include <memory>
#include <utility>

struct TNativeFileDecorator : TNativeFile {
    explicit TNativeFileDecorator(std::unique_ptr<TNativeFile> AInner)
        : Inner(std::move(AInner))
    {
    }

    int OpenStandardOutput() override
    {
        return Inner->OpenStandardOutput();
    }
    int OpenTarget(const std::string& fileName, TTargetFacts& facts) override
    {
        return Inner->OpenTarget(fileName, facts);
    }
    int OpenNewBeside() override
    {
        return Inner->OpenNewBeside();
    }
    bool CopyMetadata() override
    {
        return Inner->CopyMetadata();
    }
    void DropNew() noexcept override
    {
        Inner->DropNew();
    }
    void Chosen(TSaveWay way) override
    {
        Inner->Chosen(way);
    }
    bool StagingFacts(TStagingPlace place, TStagingFacts& facts) override
    {
        return Inner->StagingFacts(place, facts);
    }
    int OpenStaging(TStagingPlace place) override
    {
        return Inner->OpenStaging(place);
    }
    std::string PlaceName(TStagingPlace place) const override
    {
        return Inner->PlaceName(place);
    }
    std::uint64_t FreeSpaceBeside() override
    {
        return Inner->FreeSpaceBeside();
    }
    std::uint64_t SizeLimit() override
    {
        return Inner->SizeLimit();
    }
    bool RoomComingFreeBeside() override
    {
        return Inner->RoomComingFreeBeside();
    }
    int Write(const char* data, std::size_t size, std::size_t& done) override
    {
        return Inner->Write(data, size, done);
    }
    bool WriteWaitsUnseen() const override
    {
        return Inner->WriteWaitsUnseen();
    }
    void StartWriteback(std::uint64_t from, std::uint64_t to) override
    {
        Inner->StartWriteback(from, to);
    }
    int Sync(TFileRole file) override
    {
        return Inner->Sync(file);
    }
    int NameNew() override
    {
        return Inner->NameNew();
    }
    int CloseNew() override
    {
        return Inner->CloseNew();
    }
    int Replace() override
    {
        return Inner->Replace();
    }
    int PrepareTarget(bool& made) override
    {
        return Inner->PrepareTarget(made);
    }
    int LockTarget() override
    {
        return Inner->LockTarget();
    }
    int TargetSize(std::uint64_t& size) override
    {
        return Inner->TargetSize(size);
    }
    int MakeTargetReadable() override
    {
        return Inner->MakeTargetReadable();
    }
    int OpenCopy(TStagingPlace place) override
    {
        return Inner->OpenCopy(place);
    }
    int ReadAt(TFileRole file, std::uint64_t offset, char* data, std::size_t size,
        std::size_t& got) override
    {
        return Inner->ReadAt(file, offset, data, size, got);
    }
    int WriteAt(TFileRole file, std::uint64_t offset, const char* data, std::size_t size,
        std::size_t& done) override
    {
        return Inner->WriteAt(file, offset, data, size, done);
    }
    int Truncate(TFileRole file, std::uint64_t size) override
    {
        return Inner->Truncate(file, size);
    }
    int ShortFileError() const override
    {
        return Inner->ShortFileError();
    }
    void RemoveMadeTarget() noexcept override
    {
        Inner->RemoveMadeTarget();
    }
    int NotOpenError() const override
    {
        return Inner->NotOpenError();
    }
    bool HeldByAnother(int error) const override
    {
        return Inner->HeldByAnother(error);
    }
    void Discard() noexcept override
    {
        Inner->Discard();
    }

    std::unique_ptr<TNativeFile> Inner;
};
