/* shapelib's default file hooks, for the shapelib 1.6.2 sources that the
 * Windows build compiles: that copy of shpopen.c and dbfopen.c calls
 * SASetupDefaultHooks but leaves its definition to the program. The tool
 * replaces every file hook with its own (src/output/shapelib_file_io.cpp);
 * these serve the plain SHPOpen and DBFOpen of the tests' readers, through
 * the C library's files in binary mode as shapelib asks for them. */
#include "shapefil.h"

#include <stdio.h>
#include <stdlib.h>

static SAFile open_file(const char *filename, const char *access, void *user_data)
{
    (void)user_data;
    return (SAFile)fopen(filename, access);
}

static SAOffset read_file(void *p, SAOffset size, SAOffset count, SAFile file)
{
    return (SAOffset)fread(p, (size_t)size, (size_t)count, (FILE *)file);
}

static SAOffset write_file(const void *p, SAOffset size, SAOffset count, SAFile file)
{
    return (SAOffset)fwrite(p, (size_t)size, (size_t)count, (FILE *)file);
}

static SAOffset seek_file(SAFile file, SAOffset offset, int whence)
{
    /* Offsets are unsigned here, but SEEK_CUR moves may be backwards. */
    return (SAOffset)_fseeki64((FILE *)file, (long long)(long)offset, whence);
}

static SAOffset tell_file(SAFile file)
{
    return (SAOffset)_ftelli64((FILE *)file);
}

static int flush_file(SAFile file)
{
    return fflush((FILE *)file);
}

static int close_file(SAFile file)
{
    return fclose((FILE *)file);
}

static int remove_file(const char *filename, void *user_data)
{
    (void)user_data;
    return remove(filename);
}

static void print_error(const char *message)
{
    fprintf(stderr, "%s\n", message);
}

void SASetupDefaultHooks(SAHooks *hooks)
{
    hooks->FOpen = open_file;
    hooks->FRead = read_file;
    hooks->FWrite = write_file;
    hooks->FSeek = seek_file;
    hooks->FTell = tell_file;
    hooks->FFlush = flush_file;
    hooks->FClose = close_file;
    hooks->Remove = remove_file;
    hooks->Error = print_error;
    hooks->Atof = atof;
    hooks->pvUserData = NULL;
}
