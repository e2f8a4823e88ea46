/*
 * zenvary.h -- the C interface of the Zenvary component.
 *
 * One opaque handle per object. Functions carry the names of the object's
 * members: ZenvaryVault2_<Member>, with get_/put_ for properties.
 *
 * Conventions
 *   - Text in and out is UTF-8, NUL-terminated.
 *   - Bytes in are a pointer and a length (the pointer may be NULL when the
 *     length is 0).
 *   - Every text or byte result is a new block that the caller releases with
 *     zenvary_free(). A result is always set, even on failure: an empty
 *     string, or a buffer of length 0.
 *   - Functions that can fail return ZV_OK, ZV_FAILED (the member reported
 *     failure: read LastErrorText for the reason), ZV_NOMEM (out of memory)
 *     or ZV_BADARG (a null handle or output pointer). Nothing aborts.
 */
#ifndef ZENVARY_H
#define ZENVARY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZV_API __attribute__((visibility("default")))
#else
#define ZV_API
#endif

#define ZENVARY_VERSION "4.3.0"

#define ZV_OK 0
#define ZV_FAILED 1
#define ZV_NOMEM (-1)
#define ZV_BADARG (-2)

typedef struct ZenvaryVault2 ZenvaryVault2;

/* Releases a text or byte result. NULL is allowed. */
ZV_API void zenvary_free(void *block);

/* The process-wide ANSI code page (default 1252). Set it before use. */
ZV_API unsigned zenvary_get_ansi_code_page(void);
ZV_API void zenvary_set_ansi_code_page(unsigned codePage);

/* Lifecycle. Create returns NULL only when memory is out. */
ZV_API ZenvaryVault2 *ZenvaryVault2_Create(void);
ZV_API void ZenvaryVault2_Dispose(ZenvaryVault2 *obj);

/* The kind of caller, the argument of the log's user and component lines.
   Our bindings have kinds of their own, which write no "Component" line:
   ZV_KIND_C (the default of this interface), ZV_KIND_PYTHON, ZV_KIND_CLI.
   The kinds 3, 1, 2 and 264 write "ActiveX", ".NET 1.*", ".NET 2.0" and
   ".NET 2.0 / x64"; any other kind writes none. */
#define ZV_KIND_C 1001
#define ZV_KIND_PYTHON 1002
#define ZV_KIND_CLI 1003
ZV_API void zenvary_set_binding_kind(ZenvaryVault2 *obj, int kind);

/* The last method's log. */
ZV_API int ZenvaryVault2_get_LastErrorText(ZenvaryVault2 *obj, char **out);
ZV_API int ZenvaryVault2_get_LastErrorXml(ZenvaryVault2 *obj, char **out);
ZV_API int ZenvaryVault2_get_LastErrorHtml(ZenvaryVault2 *obj, char **out);
ZV_API int ZenvaryVault2_SaveLastError(ZenvaryVault2 *obj, const char *path);

/* Properties. */
ZV_API int ZenvaryVault2_get_Version(ZenvaryVault2 *obj, char **out);
ZV_API int ZenvaryVault2_get_SecretKey(ZenvaryVault2 *obj, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_put_SecretKey(ZenvaryVault2 *obj, const unsigned char *data, size_t len);
ZV_API int ZenvaryVault2_get_IV(ZenvaryVault2 *obj, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_put_IV(ZenvaryVault2 *obj, const unsigned char *data, size_t len);
ZV_API long ZenvaryVault2_get_KeyLength(ZenvaryVault2 *obj);
ZV_API void ZenvaryVault2_put_KeyLength(ZenvaryVault2 *obj, long bits);
ZV_API long ZenvaryVault2_get_PaddingScheme(ZenvaryVault2 *obj);
ZV_API void ZenvaryVault2_put_PaddingScheme(ZenvaryVault2 *obj, long scheme);
ZV_API int ZenvaryVault2_get_CipherMode(ZenvaryVault2 *obj, char **out);
ZV_API int ZenvaryVault2_put_CipherMode(ZenvaryVault2 *obj, const char *mode);
ZV_API int ZenvaryVault2_get_Charset(ZenvaryVault2 *obj, char **out);
ZV_API int ZenvaryVault2_put_Charset(ZenvaryVault2 *obj, const char *charset);
ZV_API int ZenvaryVault2_get_HashAlgorithm(ZenvaryVault2 *obj, char **out);
ZV_API int ZenvaryVault2_put_HashAlgorithm(ZenvaryVault2 *obj, const char *name);
ZV_API int ZenvaryVault2_get_CryptAlgorithm(ZenvaryVault2 *obj, char **out);
ZV_API int ZenvaryVault2_put_CryptAlgorithm(ZenvaryVault2 *obj, const char *name);
ZV_API int ZenvaryVault2_get_EncodingMode(ZenvaryVault2 *obj, char **out);
ZV_API int ZenvaryVault2_put_EncodingMode(ZenvaryVault2 *obj, const char *name);
ZV_API int ZenvaryVault2_get_CompressionAlgorithm(ZenvaryVault2 *obj, char **out);
ZV_API int ZenvaryVault2_put_CompressionAlgorithm(ZenvaryVault2 *obj, const char *name);
ZV_API long ZenvaryVault2_get_ByteSwapOnDecrypt(ZenvaryVault2 *obj);
ZV_API void ZenvaryVault2_put_ByteSwapOnDecrypt(ZenvaryVault2 *obj, long flag);
ZV_API long ZenvaryVault2_get_HavalRounds(ZenvaryVault2 *obj);
ZV_API void ZenvaryVault2_put_HavalRounds(ZenvaryVault2 *obj, long rounds);
ZV_API long ZenvaryVault2_get_Rc2EffectiveKeyLength(ZenvaryVault2 *obj);
ZV_API void ZenvaryVault2_put_Rc2EffectiveKeyLength(ZenvaryVault2 *obj, long bits);
ZV_API long ZenvaryVault2_get_LastChunk(ZenvaryVault2 *obj);
ZV_API void ZenvaryVault2_put_LastChunk(ZenvaryVault2 *obj, long flag);
ZV_API long ZenvaryVault2_get_FirstChunk(ZenvaryVault2 *obj);
ZV_API void ZenvaryVault2_put_FirstChunk(ZenvaryVault2 *obj, long flag);
ZV_API long ZenvaryVault2_get_BlockSize(ZenvaryVault2 *obj);
ZV_API long ZenvaryVault2_get_IncludeCertChain(ZenvaryVault2 *obj);
ZV_API void ZenvaryVault2_put_IncludeCertChain(ZenvaryVault2 *obj, long flag);

/* Encodings. `isString` says the bytes are UTF-16LE text (Encode converts
   such text to the ANSI code page first). */
ZV_API int ZenvaryVault2_Encode(ZenvaryVault2 *obj, const unsigned char *data, size_t len, int isString,
                                const char *encoding, char **out);
ZV_API int ZenvaryVault2_Decode(ZenvaryVault2 *obj, const char *encodedStr, const char *encoding,
                                unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_ReEncode(ZenvaryVault2 *obj, const char *data, const char *fromEncoding,
                                  const char *toEncoding, char **out);

/* Encryption with the object's settings (CryptAlgorithm, KeyLength,
   CipherMode, PaddingScheme, SecretKey, IV, FirstChunk, LastChunk). The ENC
   forms take or give the ciphertext as text in EncodingMode. */
ZV_API int ZenvaryVault2_EncryptBytes(ZenvaryVault2 *obj, const unsigned char *data, size_t len,
                                      unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_DecryptBytes(ZenvaryVault2 *obj, const unsigned char *data, size_t len,
                                      unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_EncryptBytesENC(ZenvaryVault2 *obj, const unsigned char *data, size_t len, char **out);
ZV_API int ZenvaryVault2_DecryptBytesENC(ZenvaryVault2 *obj, const char *str, unsigned char **out,
                                         size_t *outLen);

/* The same around text (UTF-8 here, converted to and from Charset inside). */
ZV_API int ZenvaryVault2_EncryptString(ZenvaryVault2 *obj, const char *str, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_EncryptStringENC(ZenvaryVault2 *obj, const char *str, char **out);
ZV_API int ZenvaryVault2_DecryptString(ZenvaryVault2 *obj, const unsigned char *data, size_t len, char **out);
ZV_API int ZenvaryVault2_DecryptStringENC(ZenvaryVault2 *obj, const char *str, char **out);
ZV_API int ZenvaryVault2_EncryptEncoded(ZenvaryVault2 *obj, const char *str, char **out);
ZV_API int ZenvaryVault2_DecryptEncoded(ZenvaryVault2 *obj, const char *str, char **out);

/* Byte utilities. */
ZV_API int ZenvaryVault2_BytesToString(ZenvaryVault2 *obj, const unsigned char *data, size_t len,
                                       const char *charset, char **out);
ZV_API int ZenvaryVault2_StringToBytes(ZenvaryVault2 *obj, const char *str, const char *charset,
                                       unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_TrimEndingWith(ZenvaryVault2 *obj, const char *str, const char *ending, char **out);
ZV_API int ZenvaryVault2_ByteSwap4321(ZenvaryVault2 *obj, const unsigned char *data, size_t len,
                                      unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_Shorten(ZenvaryVault2 *obj, const unsigned char *data, size_t len, long numBytes,
                                 unsigned char **out, size_t *outLen);

/* Keys and IVs. */
ZV_API int ZenvaryVault2_GenerateSecretKey(ZenvaryVault2 *obj, const char *password, unsigned char **out,
                                           size_t *outLen);
ZV_API int ZenvaryVault2_SetSecretKeyViaPassword(ZenvaryVault2 *obj, const char *password);
ZV_API int ZenvaryVault2_GenEncodedSecretKey(ZenvaryVault2 *obj, const char *password, const char *encoding,
                                             char **out);
ZV_API int ZenvaryVault2_SetEncodedKey(ZenvaryVault2 *obj, const char *keyStr, const char *encoding);
ZV_API int ZenvaryVault2_SetEncodedIV(ZenvaryVault2 *obj, const char *ivStr, const char *encoding);
ZV_API int ZenvaryVault2_GetEncodedKey(ZenvaryVault2 *obj, const char *encoding, char **out);
ZV_API int ZenvaryVault2_GetEncodedIV(ZenvaryVault2 *obj, const char *encoding, char **out);
ZV_API int ZenvaryVault2_RandomizeIV(ZenvaryVault2 *obj);

/* Compression: bzip2 in the component's 8-byte envelope. */
ZV_API int ZenvaryVault2_CompressBytes(ZenvaryVault2 *obj, const unsigned char *data, size_t len,
                                       unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_CompressString(ZenvaryVault2 *obj, const char *str, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_CompressBytesENC(ZenvaryVault2 *obj, const unsigned char *data, size_t len, char **out);
ZV_API int ZenvaryVault2_CompressStringENC(ZenvaryVault2 *obj, const char *str, char **out);
ZV_API int ZenvaryVault2_InflateBytes(ZenvaryVault2 *obj, const unsigned char *data, size_t len,
                                      unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_InflateBytesENC(ZenvaryVault2 *obj, const char *str, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_InflateString(ZenvaryVault2 *obj, const unsigned char *data, size_t len, char **out);
ZV_API int ZenvaryVault2_InflateStringENC(ZenvaryVault2 *obj, const char *str, char **out);

/* Hashes and HMACs by HashAlgorithm; the file forms stream the file. */
ZV_API int ZenvaryVault2_HashBytes(ZenvaryVault2 *obj, const unsigned char *data, size_t len, unsigned char **out,
                                   size_t *outLen);
ZV_API int ZenvaryVault2_HashString(ZenvaryVault2 *obj, const char *str, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_HashBytesENC(ZenvaryVault2 *obj, const unsigned char *data, size_t len, char **out);
ZV_API int ZenvaryVault2_HashStringENC(ZenvaryVault2 *obj, const char *str, char **out);
ZV_API int ZenvaryVault2_HashFile(ZenvaryVault2 *obj, const char *filename, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_HashFileENC(ZenvaryVault2 *obj, const char *filename, char **out);
ZV_API int ZenvaryVault2_SetHmacKeyBytes(ZenvaryVault2 *obj, const unsigned char *key, size_t len);
ZV_API int ZenvaryVault2_SetHmacKeyString(ZenvaryVault2 *obj, const char *key);
ZV_API int ZenvaryVault2_SetHmacKeyEncoded(ZenvaryVault2 *obj, const char *key, const char *encoding);
ZV_API int ZenvaryVault2_HmacBytes(ZenvaryVault2 *obj, const unsigned char *data, size_t len, unsigned char **out,
                                   size_t *outLen);
ZV_API int ZenvaryVault2_HmacString(ZenvaryVault2 *obj, const char *str, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_HmacBytesENC(ZenvaryVault2 *obj, const unsigned char *data, size_t len, char **out);
ZV_API int ZenvaryVault2_HmacStringENC(ZenvaryVault2 *obj, const char *str, char **out);

/* Files. ZvEncryptFile and ZvDecryptFile write raw ciphertext (no header)
   to a temporary file beside the output, which replaces the output only on
   success. */
ZV_API int ZenvaryVault2_ReadFile(ZenvaryVault2 *obj, const char *filename, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_WriteFile(ZenvaryVault2 *obj, const char *filename, const unsigned char *data, size_t len);
ZV_API int ZenvaryVault2_ZvEncryptFile(ZenvaryVault2 *obj, const char *inFilename, const char *outFilename);
ZV_API int ZenvaryVault2_ZvDecryptFile(ZenvaryVault2 *obj, const char *inFilename, const char *outFilename);

/* Events of the file and hash-file methods: PercentDone with the percent
   reached (each whole percent at most once), AbortCheck now and then in
   between. Setting *abort to non-zero stops the method, which then fails.
   Either callback may be NULL; `context` is passed back as it is. */
typedef void (*zv_percent_done_fn)(void *context, long percentDone, int *abort);
typedef void (*zv_abort_check_fn)(void *context, int *abort);
ZV_API void ZenvaryVault2_SetEvents(ZenvaryVault2 *obj, zv_percent_done_fn percentDone, zv_abort_check_fn abortCheck,
                                    void *context);

/* ------------------------------------------------------------------------
 * ZenvaryOmaDrm: DCF files of OMA DRM version 1 (content type, content URI,
 * a header block, and AES-128-CBC content behind a 16-byte IV).
 *
 * Same conventions as above. To create a file set Base64Key, the IV
 * (put_IV or SetEncodedIV), ContentType, ContentUri and Headers, then
 * LoadUnencryptedData or LoadUnencryptedFile, then CreateDcfFile. No key or
 * IV is generated, and an IV set after the data was loaded does not apply to
 * it. CreateDcfFile fails (ZV_FAILED, with a partial file left behind) when
 * any of content type, URI, headers, IV or encrypted data is empty.
 * ------------------------------------------------------------------------ */

typedef struct ZenvaryOmaDrm ZenvaryOmaDrm;

/* Lifecycle. Create returns NULL only when memory is out. */
ZV_API ZenvaryOmaDrm *ZenvaryOmaDrm_Create(void);
ZV_API void ZenvaryOmaDrm_Dispose(ZenvaryOmaDrm *obj);
/* The kind of caller that the log names under "Component", as for
   zenvary_set_binding_kind. */
ZV_API void ZenvaryOmaDrm_SetBindingKind(ZenvaryOmaDrm *obj, int kind);

/* The last method's log. */
ZV_API int ZenvaryOmaDrm_get_LastErrorText(ZenvaryOmaDrm *obj, char **out);
ZV_API int ZenvaryOmaDrm_get_LastErrorXml(ZenvaryOmaDrm *obj, char **out);
ZV_API int ZenvaryOmaDrm_get_LastErrorHtml(ZenvaryOmaDrm *obj, char **out);
ZV_API int ZenvaryOmaDrm_SaveLastError(ZenvaryOmaDrm *obj, const char *path);

/* Properties. Base64Key is stored as given and decoded at each use; IV
   keeps all its bytes though the cipher takes the first 16; DecryptedData
   decrypts the stored content on each call (a wrong key is not detected). */
ZV_API int ZenvaryOmaDrm_get_Base64Key(ZenvaryOmaDrm *obj, char **out);
ZV_API int ZenvaryOmaDrm_put_Base64Key(ZenvaryOmaDrm *obj, const char *key);
ZV_API long ZenvaryOmaDrm_get_DrmContentVersion(ZenvaryOmaDrm *obj);
ZV_API int ZenvaryOmaDrm_get_ContentType(ZenvaryOmaDrm *obj, char **out);
ZV_API int ZenvaryOmaDrm_put_ContentType(ZenvaryOmaDrm *obj, const char *contentType);
ZV_API int ZenvaryOmaDrm_get_ContentUri(ZenvaryOmaDrm *obj, char **out);
ZV_API int ZenvaryOmaDrm_put_ContentUri(ZenvaryOmaDrm *obj, const char *contentUri);
ZV_API int ZenvaryOmaDrm_get_Headers(ZenvaryOmaDrm *obj, char **out);
ZV_API int ZenvaryOmaDrm_put_Headers(ZenvaryOmaDrm *obj, const char *headers);
ZV_API int ZenvaryOmaDrm_get_IV(ZenvaryOmaDrm *obj, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryOmaDrm_put_IV(ZenvaryOmaDrm *obj, const unsigned char *data, size_t len);
ZV_API int ZenvaryOmaDrm_get_EncryptedData(ZenvaryOmaDrm *obj, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryOmaDrm_get_DecryptedData(ZenvaryOmaDrm *obj, unsigned char **out, size_t *outLen);

/* Methods. LoadDcfFile and LoadDcfData give ZV_FAILED for a file that can't
   be read or parsed; GetHeaderField gives ZV_FAILED and "" when the field is
   absent (names compare without regard to case). */
ZV_API int ZenvaryOmaDrm_LoadDcfFile(ZenvaryOmaDrm *obj, const char *filename);
ZV_API int ZenvaryOmaDrm_LoadDcfData(ZenvaryOmaDrm *obj, const unsigned char *data, size_t len);
ZV_API int ZenvaryOmaDrm_SaveDecrypted(ZenvaryOmaDrm *obj, const char *filename);
ZV_API int ZenvaryOmaDrm_GetHeaderField(ZenvaryOmaDrm *obj, const char *fieldName, char **out);
ZV_API int ZenvaryOmaDrm_LoadUnencryptedData(ZenvaryOmaDrm *obj, const unsigned char *data, size_t len);
ZV_API int ZenvaryOmaDrm_SetEncodedIV(ZenvaryOmaDrm *obj, const char *encodedIV, const char *encoding);
ZV_API int ZenvaryOmaDrm_LoadUnencryptedFile(ZenvaryOmaDrm *obj, const char *filename);
ZV_API int ZenvaryOmaDrm_CreateDcfFile(ZenvaryOmaDrm *obj, const char *filename);

/* ------------------------------------------------------------------------
 * ZvStringArray: an ordered list of UTF-8 strings, standalone (no member of
 * the other objects takes one).
 *
 * Comparisons are exact, byte by byte. Indexes count from 0. Text results
 * are set even on failure ("" then) and released with zenvary_free.
 * Serialize gives each string as base64 followed by a comma, which
 * AppendSerialized reads back (ZV_FAILED, nothing added, for a piece that is
 * not base64). LoadFromFile replaces the contents by the lines of a UTF-8
 * file (a BOM skipped, LF or CR LF line ends); SaveToFile writes one string
 * per line, ended by LF, or CR LF when Crlf is set.
 * ------------------------------------------------------------------------ */

typedef struct ZvStringArray ZvStringArray;

/* Lifecycle. Create returns NULL only when memory is out. */
ZV_API ZvStringArray *ZvStringArray_Create(void);
ZV_API void ZvStringArray_Dispose(ZvStringArray *arr);

ZV_API long ZvStringArray_get_Count(ZvStringArray *arr);
ZV_API long ZvStringArray_get_Crlf(ZvStringArray *arr);
ZV_API void ZvStringArray_put_Crlf(ZvStringArray *arr, long crlf);

/* Adding. InsertAt puts the string before `index` (at or past the end it
   appends); a negative index is ZV_FAILED. */
ZV_API int ZvStringArray_Append(ZvStringArray *arr, const char *str);
ZV_API int ZvStringArray_Prepend(ZvStringArray *arr, const char *str);
ZV_API int ZvStringArray_InsertAt(ZvStringArray *arr, long index, const char *str);
ZV_API int ZvStringArray_AppendSerialized(ZvStringArray *arr, const char *serialized);
ZV_API int ZvStringArray_LoadFromFile(ZvStringArray *arr, const char *path);

/* Reading. Contains is 1 or 0; Find gives the first index at or after
   firstIndex, or -1. GetString, LastString and Pop are ZV_FAILED for a
   missing string. */
ZV_API long ZvStringArray_Contains(ZvStringArray *arr, const char *str);
ZV_API long ZvStringArray_Find(ZvStringArray *arr, const char *str, long firstIndex);
ZV_API int ZvStringArray_GetString(ZvStringArray *arr, long index, char **out);
ZV_API int ZvStringArray_LastString(ZvStringArray *arr, char **out);
ZV_API int ZvStringArray_Serialize(ZvStringArray *arr, char **out);
ZV_API int ZvStringArray_SaveToFile(ZvStringArray *arr, const char *path);

/* Removing. Remove drops every equal string (ZV_FAILED when there was
   none); Pop removes the last string and gives it. */
ZV_API int ZvStringArray_Clear(ZvStringArray *arr);
ZV_API int ZvStringArray_Remove(ZvStringArray *arr, const char *str);
ZV_API int ZvStringArray_RemoveAt(ZvStringArray *arr, long index);
ZV_API int ZvStringArray_Pop(ZvStringArray *arr, char **out);

/* Whole-list operations. Unique keeps the first of equal strings; Trim
   strips blanks, tabs, CR and LF at both ends of each string; Sort is a
   stable byte-order sort. Union appends the strings of `other` that are
   missing, Intersect keeps those that `other` holds, Subtract drops them;
   `other` may be `arr` itself. */
ZV_API int ZvStringArray_Unique(ZvStringArray *arr);
ZV_API int ZvStringArray_Trim(ZvStringArray *arr);
ZV_API int ZvStringArray_Sort(ZvStringArray *arr, long ascending);
ZV_API int ZvStringArray_Union(ZvStringArray *arr, const ZvStringArray *other);
ZV_API int ZvStringArray_Intersect(ZvStringArray *arr, const ZvStringArray *other);
ZV_API int ZvStringArray_Subtract(ZvStringArray *arr, const ZvStringArray *other);

/* ------------------------------------------------------------------------
 * The provider object.
 *
 * ZenvaryCSP holds a provider choice: a provider by name, a key container,
 * and the cipher and hash chosen from the provider's algorithms, which
 * ZenvaryVault2_SetCSP hands to the crypt object for its PKCS #7 messages.
 * A new object stands on "Microsoft Enhanced Cryptographic Provider v1.0"
 * with no cipher or hash chosen; changing ProviderName (or one of the
 * SetProviderMicrosoft* calls) chooses defaults from the new provider.
 *
 * The provider names of the provider-type table are accepted; those backed
 * here are the Base, Strong, Enhanced, and Enhanced RSA and AES providers.
 * Algorithms are reported only when OpenSSL can run them.
 *
 * Numbers are answered directly (0 for a NULL handle or nothing found).
 * The Get<Class>Algorithm(index) calls give ZV_FAILED and "" for an index
 * out of range; Get<Class>NumBits(index) gives 0 then. SetEncryptAlgorithm
 * and SetHashAlgorithm answer the chosen key size, 0 when the provider has
 * no algorithm of that name. HasEncryptAlgorithm and HasHashAlgorithm answer
 * 1 when the provider has that name with exactly that key size. Key
 * containers are those under the user's key directory, or the machine's
 * when MachineKeyset is 1, sorted by name. Each method starts the object's
 * log afresh; property reads leave it alone.
 * ------------------------------------------------------------------------ */

typedef struct ZenvaryCSP ZenvaryCSP;

/* Lifecycle. Create returns NULL only when memory is out. */
ZV_API ZenvaryCSP *ZenvaryCSP_Create(void);
ZV_API void ZenvaryCSP_Dispose(ZenvaryCSP *csp);

/* The last method's log. */
ZV_API int ZenvaryCSP_get_LastErrorText(ZenvaryCSP *csp, char **out);
ZV_API int ZenvaryCSP_get_LastErrorXml(ZenvaryCSP *csp, char **out);
ZV_API int ZenvaryCSP_get_LastErrorHtml(ZenvaryCSP *csp, char **out);

/* The provider. put_ProviderName gives ZV_FAILED for an empty name and for
   the present name (nothing changes); SetProviderMicrosoft* give ZV_OK when
   the provider is the named one afterwards. */
ZV_API int ZenvaryCSP_get_ProviderName(ZenvaryCSP *csp, char **out);
ZV_API int ZenvaryCSP_put_ProviderName(ZenvaryCSP *csp, const char *name);
ZV_API int ZenvaryCSP_get_KeyContainerName(ZenvaryCSP *csp, char **out);
ZV_API int ZenvaryCSP_put_KeyContainerName(ZenvaryCSP *csp, const char *name);
ZV_API long ZenvaryCSP_get_MachineKeyset(ZenvaryCSP *csp);
ZV_API void ZenvaryCSP_put_MachineKeyset(ZenvaryCSP *csp, long flag);
ZV_API long ZenvaryCSP_get_ProviderType(ZenvaryCSP *csp);
ZV_API int ZenvaryCSP_SetProviderMicrosoftBase(ZenvaryCSP *csp);
ZV_API int ZenvaryCSP_SetProviderMicrosoftEnhanced(ZenvaryCSP *csp);
ZV_API int ZenvaryCSP_SetProviderMicrosoftStrong(ZenvaryCSP *csp);
ZV_API int ZenvaryCSP_SetProviderMicrosoftRsaAes(ZenvaryCSP *csp);
/* "provider,container,numEncrypt,numHash,numKeyExchange,numSignature,cipher,hash",
   with "*" for no cipher or hash. */
ZV_API int ZenvaryCSP_Serialize(ZenvaryCSP *csp, char **out);

/* The chosen cipher and hash (IDs are the provider's algorithm ids). */
ZV_API int ZenvaryCSP_get_EncryptAlgorithm(ZenvaryCSP *csp, char **out);
ZV_API int ZenvaryCSP_get_HashAlgorithm(ZenvaryCSP *csp, char **out);
ZV_API long ZenvaryCSP_get_EncryptNumBits(ZenvaryCSP *csp);
ZV_API long ZenvaryCSP_get_HashNumBits(ZenvaryCSP *csp);
ZV_API long ZenvaryCSP_get_EncryptAlgorithmID(ZenvaryCSP *csp);
ZV_API long ZenvaryCSP_get_HashAlgorithmID(ZenvaryCSP *csp);
ZV_API long ZenvaryCSP_SetEncryptAlgorithm(ZenvaryCSP *csp, const char *name);
ZV_API long ZenvaryCSP_SetHashAlgorithm(ZenvaryCSP *csp, const char *name);
ZV_API long ZenvaryCSP_HasEncryptAlgorithm(ZenvaryCSP *csp, const char *name, long numBits);
ZV_API long ZenvaryCSP_HasHashAlgorithm(ZenvaryCSP *csp, const char *name, long numBits);

/* The provider's algorithms by class, indexes counting from 0. */
ZV_API long ZenvaryCSP_get_NumEncryptAlgorithms(ZenvaryCSP *csp);
ZV_API long ZenvaryCSP_get_NumHashAlgorithms(ZenvaryCSP *csp);
ZV_API long ZenvaryCSP_get_NumKeyExchangeAlgorithms(ZenvaryCSP *csp);
ZV_API long ZenvaryCSP_get_NumSignatureAlgorithms(ZenvaryCSP *csp);
ZV_API int ZenvaryCSP_GetEncryptionAlgorithm(ZenvaryCSP *csp, long index, char **out);
ZV_API long ZenvaryCSP_GetEncryptionNumBits(ZenvaryCSP *csp, long index);
ZV_API int ZenvaryCSP_GetHashAlgorithm(ZenvaryCSP *csp, long index, char **out);
ZV_API long ZenvaryCSP_GetHashNumBits(ZenvaryCSP *csp, long index);
ZV_API int ZenvaryCSP_GetKeyExchangeAlgorithm(ZenvaryCSP *csp, long index, char **out);
ZV_API long ZenvaryCSP_GetKeyExchangeNumBits(ZenvaryCSP *csp, long index);
ZV_API int ZenvaryCSP_GetSignatureAlgorithm(ZenvaryCSP *csp, long index, char **out);
ZV_API long ZenvaryCSP_GetSignatureNumBits(ZenvaryCSP *csp, long index);

/* Key containers. GetKeyContainerNames gives a new string array (dispose of
   it with ZvStringArray_Dispose). */
ZV_API long ZenvaryCSP_get_NumKeyContainers(ZenvaryCSP *csp);
ZV_API int ZenvaryCSP_GetKeyContainerName(ZenvaryCSP *csp, long index, char **out);
ZV_API int ZenvaryCSP_GetKeyContainerNames(ZenvaryCSP *csp, ZvStringArray **out);

/* ------------------------------------------------------------------------
 * Certificates, signatures and PKCS #7 messages.
 *
 * ZenvaryCert holds one X.509 certificate and, optionally, the link to its
 * private key. Private keys enter the component only through a certificate:
 * ZenvaryCert_LinkPrivateKeyFile imports the RSA key of a PEM or DER key
 * file into the key container named by the certificate's SHA-1 thumbprint
 * (under the user's key directory) and links the certificate to it.
 *
 * The ZenvaryVault2 members below take certificates by handle; the object
 * keeps copies, so a handle may be disposed of after the call. A NULL
 * certificate is ignored by SetSigningCert, SetEncryptCert and
 * SetVerifyCert; SetDecryptCert and SetDecryptCert2 log "NULL certificate"
 * and give ZV_FAILED.
 *
 * Results follow the component: SignBytes and the other three Sign forms
 * give ZV_OK with an empty result when no signature could be made; the
 * Opaque verify forms and VerifyP7M give ZV_OK with an empty result when the
 * signature does not verify. Verification checks the signature only: an
 * expired or untrusted signer verifies (GetLastCert gives it), and a
 * signature without signers verifies. The reason of any failure is in
 * LastErrorText. With CryptAlgorithm "pki" every Encrypt and Decrypt member
 * makes or opens an enveloped message for the encryption or decryption
 * certificate.
 * ------------------------------------------------------------------------ */

typedef struct ZenvaryCert ZenvaryCert;

/* Where key containers and certificate stores live, process-wide: by
   default under the user's home directory (from the password database),
   /var/lib/zenvary and /etc/ssl/certs. A directory given here holds them
   all instead ("user-keys", "machine-keys", "user-stores", "machine-stores",
   "root-store" below it); NULL or "" goes back to the defaults. */
ZV_API int zenvary_set_pki_root(const char *dir);

/* ------------------------------------------------------------------------
 * ZenvaryCert: the certificate object.
 *
 * Same conventions as above. Members that fail give ZV_FAILED (or an empty
 * result, 0 or -1 as stated) and leave the reason in LastErrorText. A
 * failed LoadFromFile or SetFromEncoded leaves the object empty; the other
 * loads keep the certificate held before. The members that answer
 * a number (long) give it directly; for a NULL handle they give the value
 * of an empty object.
 * ------------------------------------------------------------------------ */

/* Lifecycle. Create returns NULL only when memory is out. */
ZV_API ZenvaryCert *ZenvaryCert_Create(void);
ZV_API void ZenvaryCert_Dispose(ZenvaryCert *cert);

/* The last method's log. */
ZV_API int ZenvaryCert_get_LastErrorText(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_LastErrorXml(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_LastErrorHtml(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_SaveLastError(ZenvaryCert *cert, const char *path);

/* Loading: a PEM, DER or PKCS#12 (no password) file, base64 of the DER, or
   the bytes of any of these. The first certificate counts. LoadFromBase64
   takes base64 (line breaks allowed) of PEM, DER or PKCS#12 bytes. */
ZV_API int ZenvaryCert_LoadFromFile(ZenvaryCert *cert, const char *path);
ZV_API int ZenvaryCert_SetFromEncoded(ZenvaryCert *cert, const char *base64);
ZV_API int ZenvaryCert_LoadFromBase64(ZenvaryCert *cert, const char *base64);
ZV_API int ZenvaryCert_LoadFromBinary(ZenvaryCert *cert, const unsigned char *data, size_t len);
/* A PKCS#12 (.pfx, .p12) file or its bytes under a password (NULL is ""):
   the certificate that goes with the bundle's private key (else the first),
   and that RSA key imported into the key container named by the SHA-1
   thumbprint and linked, as LinkPrivateKeyFile does. A wrong password,
   damaged data, or a key that is not RSA or not the certificate's give
   ZV_FAILED. */
ZV_API int ZenvaryCert_LoadPfxFile(ZenvaryCert *cert, const char *path, const char *password);
ZV_API int ZenvaryCert_LoadPfxData(ZenvaryCert *cert, const unsigned char *data, size_t len,
                                   const char *password);
/* From the certificate stores (see zenvary_set_pki_root), searched in this
   order: local machine "MY", the component's store and the address book,
   current user "MY", the "CA" stores of the user and the machine,
   "AUTHROOT", "ROOT". An e-mail address matches an "E" part of the subject
   or an e-mail name of the subject alternative name; a common name matches
   any "CN" part. Both compare trimmed, ignoring ASCII case. A certificate
   within its validity is preferred; an expired one is taken only when
   nothing else matches. A stored key link comes along. */
ZV_API int ZenvaryCert_LoadByEmailAddress(ZenvaryCert *cert, const char *emailAddress);
ZV_API int ZenvaryCert_LoadByCommonName(ZenvaryCert *cert, const char *commonName);

/* Export. GetEncoded is base64 of the DER certificate, on one line;
   ExportCertPem is "-----BEGIN CERTIFICATE-----" text with LF line ends.
   SaveToFile writes DER, as ExportCertDerFile. PemFileToDerFile writes the
   first certificate of a PEM file as DER and does not change the object.
   ExportToPfxFile writes the certificate with its linked private key
   (AES-256-CBC with PBKDF2, SHA-256 MAC) and, when includeChain is
   non-zero, its issuers from the certificate stores. */
ZV_API int ZenvaryCert_GetEncoded(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_ExportCertPem(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_ExportCertDer(ZenvaryCert *cert, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryCert_ExportCertPemFile(ZenvaryCert *cert, const char *path);
ZV_API int ZenvaryCert_ExportCertDerFile(ZenvaryCert *cert, const char *path);
ZV_API int ZenvaryCert_SaveToFile(ZenvaryCert *cert, const char *path);
ZV_API int ZenvaryCert_ExportToPfxFile(ZenvaryCert *cert, const char *path, const char *password,
                                       int includeChain);
ZV_API int ZenvaryCert_PemFileToDerFile(ZenvaryCert *cert, const char *pemPath, const char *derPath);

/* The private key: imported from a key file (the key must be the
   certificate's), or an existing key container linked by name.
   HasPrivateKey is 1 when the linked container opens and holds the private
   key of this certificate; HasKeyContainer only tells that a container is
   linked. */
ZV_API int ZenvaryCert_LinkPrivateKeyFile(ZenvaryCert *cert, const char *keyPath);
ZV_API int ZenvaryCert_LinkPrivateKey(ZenvaryCert *cert, const char *containerName, int machineKeyset,
                                      int forSigning);
ZV_API long ZenvaryCert_HasPrivateKey(ZenvaryCert *cert);

/* Checks.
   IsExpired: 1 when the certificate's not-after has passed (the local clock
   read as UTC), and without a certificate.
   CheckRevoked: 1 revoked, 0 not revoked, -1 unknown. It reads the
   revocation lists kept as files ending in ".crl" (PEM or DER) in the
   directories of the user's and the machine's "CA" stores and of the root
   store; a list counts when it comes from the certificate's issuer (found
   in the stores) and its signature verifies. Nothing is fetched from the
   network: no usable list gives -1.
   TestCert: 1 when the certificate is within its validity now (UTC), its
   chain to a trust anchor of the "ROOT" or "AUTHROOT" store builds from the
   stores with every signature verifying and every member within its
   validity, and CheckRevoked does not find it revoked (unknown passes).
   Otherwise 0; the log names each check with "ok" or "failed". */
ZV_API long ZenvaryCert_IsExpired(ZenvaryCert *cert);
ZV_API long ZenvaryCert_CheckRevoked(ZenvaryCert *cert);
ZV_API long ZenvaryCert_TestCert(ZenvaryCert *cert);

/* Properties. Text properties of an object without a certificate are ""
   with ZV_FAILED, numbers 0.
   Version: the X.509 version number, 1 to 3.
   SerialNumber: two lower-case hex digits per byte of the DER integer,
   most significant first (a leading 00 kept).
   ValidFrom, ValidTo: "YYYY-MM-DD HH:MM:SS" in UTC.
   Subject* and Issuer*: the first part of that name (CN, OU, O, L, S = the
   state "ST", C, E = the e-mail address), "" when absent. SubjectDN and
   IssuerDN: "TYPE=value" parts joined by ", ", in the order of the
   certificate. Rfc822Name: the last e-mail name of the subject alternative
   name.
   ForSecureEmail .. ForTimeStamping: the extended key usages, 0 or 1.
   IntendedKeyUsage: the key usage extension as a number, the first byte of
   its bit string (0x80 digitalSignature, 0x40 nonRepudiation, 0x20
   keyEncipherment, 0x10 dataEncipherment, 0x08 keyAgreement, 0x04
   keyCertSign, 0x02 cRLSign, 0x01 encipherOnly) plus 0x8000 for
   decipherOnly; 0 without the extension.
   Expired, SignatureVerified, TrustedRoot, Revoked: the status of the
   certificate's chain over the certificate stores, worked out on the first
   read of one of them. Revoked is always 0 here: the chain consults no
   revocation list (use CheckRevoked).
   IsRoot: 1 for a self-signed certificate (issuer equals subject and its
   signature verifies with its own key).
   Sha1Thumbprint: 40 upper-case hex digits of the SHA-1 of the DER.
   HasKeyContainer, KeyContainerName, CspName, MachineKeyset, Silent: the
   key link (container, provider name, machine keyset flag 0x20, silent flag
   0x40); empty or 0 without one. */
ZV_API long ZenvaryCert_get_Version(ZenvaryCert *cert);
ZV_API int ZenvaryCert_get_SerialNumber(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_ValidFrom(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_ValidTo(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_SubjectCN(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_SubjectOU(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_SubjectO(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_SubjectL(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_SubjectS(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_SubjectC(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_SubjectE(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_IssuerCN(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_IssuerOU(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_IssuerO(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_IssuerL(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_IssuerS(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_IssuerC(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_IssuerE(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_SubjectDN(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_IssuerDN(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_Rfc822Name(ZenvaryCert *cert, char **out);
ZV_API long ZenvaryCert_get_ForSecureEmail(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_ForServerAuthentication(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_ForClientAuthentication(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_ForCodeSigning(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_ForTimeStamping(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_IntendedKeyUsage(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_Expired(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_SignatureVerified(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_TrustedRoot(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_Revoked(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_IsRoot(ZenvaryCert *cert);
ZV_API int ZenvaryCert_get_Sha1Thumbprint(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_KeyContainerName(ZenvaryCert *cert, char **out);
ZV_API int ZenvaryCert_get_CspName(ZenvaryCert *cert, char **out);
ZV_API long ZenvaryCert_get_MachineKeyset(ZenvaryCert *cert);
ZV_API long ZenvaryCert_get_Silent(ZenvaryCert *cert);
/* 1 when the certificate is linked to a key container. */
ZV_API long ZenvaryCert_get_HasKeyContainer(ZenvaryCert *cert);

/* ------------------------------------------------------------------------
 * Keys.
 *
 * ZenvaryPrivateKey holds one RSA private key, ZenvaryPublicKey one RSA
 * public key. A Load call replaces the key only when its input holds a
 * well-formed key of that kind (a private key's numbers must agree);
 * otherwise it gives ZV_FAILED, the former key stays, and LastErrorText
 * says why. Get and Save calls give ZV_FAILED when no key is loaded.
 *
 * Forms of the private key:
 *   RsaDer      PKCS#1 RSAPrivateKey DER
 *   Pkcs8       PKCS#8 PrivateKeyInfo DER, unencrypted
 *   RsaPem      "-----BEGIN RSA PRIVATE KEY-----"
 *   Pkcs8Pem    "-----BEGIN PRIVATE KEY-----"
 *   Pem         (loading) either PEM form; other blocks are passed over
 *   Xml         <RSAKeyValue><Modulus>..</Modulus><Exponent>..</Exponent>
 *               <P>..</P><Q>..</Q><DP>..</DP><DQ>..</DQ><InverseQ>..
 *               </InverseQ><D>..</D></RSAKeyValue>, base64 big-endian
 *   Pvk         (loading) a PVK file; `password` "" or NULL when it is
 *               not encrypted
 * Forms of the public key:
 *   RsaDer      PKCS#1 RSAPublicKey DER
 *   OpenSslDer  SubjectPublicKeyInfo DER
 *   OpenSslPem  "-----BEGIN PUBLIC KEY-----" (loading also takes
 *               "-----BEGIN RSA PUBLIC KEY-----")
 *   Xml         <RSAKeyValue> with <Modulus> and <Exponent> only
 *
 * DER forms come out as bytes, PEM and XML as text. Private key files are
 * written with mode 0600. Each method starts the object's log afresh.
 * ------------------------------------------------------------------------ */

typedef struct ZenvaryPrivateKey ZenvaryPrivateKey;
typedef struct ZenvaryPublicKey ZenvaryPublicKey;

/* Lifecycle. Create returns NULL only when memory is out. SetBindingKind
   takes one of the ZV_KIND_ values for the log's caller lines. */
ZV_API ZenvaryPrivateKey *ZenvaryPrivateKey_Create(void);
ZV_API void ZenvaryPrivateKey_Dispose(ZenvaryPrivateKey *key);
ZV_API void ZenvaryPrivateKey_SetBindingKind(ZenvaryPrivateKey *key, int kind);
ZV_API ZenvaryPublicKey *ZenvaryPublicKey_Create(void);
ZV_API void ZenvaryPublicKey_Dispose(ZenvaryPublicKey *key);
ZV_API void ZenvaryPublicKey_SetBindingKind(ZenvaryPublicKey *key, int kind);

ZV_API int ZenvaryPrivateKey_LoadRsaDer(ZenvaryPrivateKey *key, const unsigned char *data, size_t len);
ZV_API int ZenvaryPrivateKey_LoadPkcs8(ZenvaryPrivateKey *key, const unsigned char *data, size_t len);
ZV_API int ZenvaryPrivateKey_LoadPem(ZenvaryPrivateKey *key, const char *pem);
ZV_API int ZenvaryPrivateKey_LoadXml(ZenvaryPrivateKey *key, const char *xml);
ZV_API int ZenvaryPrivateKey_LoadPvk(ZenvaryPrivateKey *key, const unsigned char *data, size_t len,
                                     const char *password);
ZV_API int ZenvaryPrivateKey_LoadRsaDerFile(ZenvaryPrivateKey *key, const char *path);
ZV_API int ZenvaryPrivateKey_LoadPkcs8File(ZenvaryPrivateKey *key, const char *path);
ZV_API int ZenvaryPrivateKey_LoadPemFile(ZenvaryPrivateKey *key, const char *path);
ZV_API int ZenvaryPrivateKey_LoadXmlFile(ZenvaryPrivateKey *key, const char *path);
ZV_API int ZenvaryPrivateKey_LoadPvkFile(ZenvaryPrivateKey *key, const char *path, const char *password);
ZV_API int ZenvaryPrivateKey_GetRsaDer(ZenvaryPrivateKey *key, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryPrivateKey_GetPkcs8(ZenvaryPrivateKey *key, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryPrivateKey_GetRsaPem(ZenvaryPrivateKey *key, char **out);
ZV_API int ZenvaryPrivateKey_GetPkcs8Pem(ZenvaryPrivateKey *key, char **out);
ZV_API int ZenvaryPrivateKey_GetXml(ZenvaryPrivateKey *key, char **out);
ZV_API int ZenvaryPrivateKey_SaveRsaDerFile(ZenvaryPrivateKey *key, const char *path);
ZV_API int ZenvaryPrivateKey_SavePkcs8File(ZenvaryPrivateKey *key, const char *path);
ZV_API int ZenvaryPrivateKey_SaveRsaPemFile(ZenvaryPrivateKey *key, const char *path);
ZV_API int ZenvaryPrivateKey_SavePkcs8PemFile(ZenvaryPrivateKey *key, const char *path);
ZV_API int ZenvaryPrivateKey_SaveXmlFile(ZenvaryPrivateKey *key, const char *path);
ZV_API int ZenvaryPrivateKey_get_LastErrorText(ZenvaryPrivateKey *key, char **out);
ZV_API int ZenvaryPrivateKey_get_LastErrorXml(ZenvaryPrivateKey *key, char **out);
ZV_API int ZenvaryPrivateKey_get_LastErrorHtml(ZenvaryPrivateKey *key, char **out);
ZV_API int ZenvaryPrivateKey_SaveLastError(ZenvaryPrivateKey *key, const char *path);

ZV_API int ZenvaryPublicKey_LoadRsaDer(ZenvaryPublicKey *key, const unsigned char *data, size_t len);
ZV_API int ZenvaryPublicKey_LoadOpenSslDer(ZenvaryPublicKey *key, const unsigned char *data, size_t len);
ZV_API int ZenvaryPublicKey_LoadOpenSslPem(ZenvaryPublicKey *key, const char *pem);
ZV_API int ZenvaryPublicKey_LoadXml(ZenvaryPublicKey *key, const char *xml);
ZV_API int ZenvaryPublicKey_LoadRsaDerFile(ZenvaryPublicKey *key, const char *path);
ZV_API int ZenvaryPublicKey_LoadOpenSslDerFile(ZenvaryPublicKey *key, const char *path);
ZV_API int ZenvaryPublicKey_LoadOpenSslPemFile(ZenvaryPublicKey *key, const char *path);
ZV_API int ZenvaryPublicKey_LoadXmlFile(ZenvaryPublicKey *key, const char *path);
ZV_API int ZenvaryPublicKey_GetRsaDer(ZenvaryPublicKey *key, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryPublicKey_GetOpenSslDer(ZenvaryPublicKey *key, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryPublicKey_GetOpenSslPem(ZenvaryPublicKey *key, char **out);
ZV_API int ZenvaryPublicKey_GetXml(ZenvaryPublicKey *key, char **out);
ZV_API int ZenvaryPublicKey_SaveRsaDerFile(ZenvaryPublicKey *key, const char *path);
ZV_API int ZenvaryPublicKey_SaveOpenSslDerFile(ZenvaryPublicKey *key, const char *path);
ZV_API int ZenvaryPublicKey_SaveOpenSslPemFile(ZenvaryPublicKey *key, const char *path);
ZV_API int ZenvaryPublicKey_SaveXmlFile(ZenvaryPublicKey *key, const char *path);
ZV_API int ZenvaryPublicKey_get_LastErrorText(ZenvaryPublicKey *key, char **out);
ZV_API int ZenvaryPublicKey_get_LastErrorXml(ZenvaryPublicKey *key, char **out);
ZV_API int ZenvaryPublicKey_get_LastErrorHtml(ZenvaryPublicKey *key, char **out);
ZV_API int ZenvaryPublicKey_SaveLastError(ZenvaryPublicKey *key, const char *path);

/* The certificate's keys as new handles (dispose of them), or NULL with
   ZV_FAILED and the reason in the certificate's LastErrorText.
   ExportPublicKey: the certificate's RSA public key. ExportPrivateKey: the
   key of the linked key container. */
ZV_API int ZenvaryCert_ExportPublicKey(ZenvaryCert *cert, ZenvaryPublicKey **out);
ZV_API int ZenvaryCert_ExportPrivateKey(ZenvaryCert *cert, ZenvaryPrivateKey **out);

/* Certificates of the crypt object. GetLastCert gives a new handle for the
   last signer or recipient (dispose of it), or NULL with ZV_FAILED.
   SetDecryptCert2 ignores `privateKey`: the certificate's own key is used. */
ZV_API int ZenvaryVault2_SetSigningCert(ZenvaryVault2 *obj, ZenvaryCert *cert);
ZV_API int ZenvaryVault2_SetEncryptCert(ZenvaryVault2 *obj, ZenvaryCert *cert);
ZV_API int ZenvaryVault2_SetVerifyCert(ZenvaryVault2 *obj, ZenvaryCert *cert);
ZV_API int ZenvaryVault2_SetDecryptCert(ZenvaryVault2 *obj, ZenvaryCert *cert);
ZV_API int ZenvaryVault2_SetDecryptCert2(ZenvaryVault2 *obj, ZenvaryCert *cert, ZenvaryPrivateKey *privateKey);
ZV_API int ZenvaryVault2_GetLastCert(ZenvaryVault2 *obj, ZenvaryCert **out);
/* The provider choice of a provider object, taken through its serialized
   text as the component takes it. A NULL provider does nothing (ZV_OK). */
ZV_API int ZenvaryVault2_SetCSP(ZenvaryVault2 *obj, ZenvaryCSP *csp);

/* Detached signatures (.p7s). Verify members give ZV_OK when the signature
   verifies, ZV_FAILED otherwise. */
ZV_API int ZenvaryVault2_SignBytes(ZenvaryVault2 *obj, const unsigned char *data, size_t len, unsigned char **out,
                                   size_t *outLen);
ZV_API int ZenvaryVault2_SignString(ZenvaryVault2 *obj, const char *str, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_SignBytesENC(ZenvaryVault2 *obj, const unsigned char *data, size_t len, char **out);
ZV_API int ZenvaryVault2_SignStringENC(ZenvaryVault2 *obj, const char *str, char **out);
ZV_API int ZenvaryVault2_VerifyBytes(ZenvaryVault2 *obj, const unsigned char *data, size_t len,
                                     const unsigned char *signature, size_t sigLen);
ZV_API int ZenvaryVault2_VerifyBytesENC(ZenvaryVault2 *obj, const unsigned char *data, size_t len,
                                        const char *encodedSig);
ZV_API int ZenvaryVault2_VerifyString(ZenvaryVault2 *obj, const char *str, const unsigned char *signature,
                                      size_t sigLen);
ZV_API int ZenvaryVault2_VerifyStringENC(ZenvaryVault2 *obj, const char *str, const char *encodedSig);
ZV_API int ZenvaryVault2_CreateP7S(ZenvaryVault2 *obj, const char *inFilename, const char *p7sFilename);
ZV_API int ZenvaryVault2_VerifyP7S(ZenvaryVault2 *obj, const char *inFilename, const char *p7sFilename);
ZV_API int ZenvaryVault2_CreateDetachedSignature(ZenvaryVault2 *obj, const char *inFilename, const char *sigFilename);
ZV_API int ZenvaryVault2_VerifyDetachedSignature(ZenvaryVault2 *obj, const char *inFilename, const char *sigFilename);

/* Opaque signatures (.p7m): the message carries its content. */
ZV_API int ZenvaryVault2_OpaqueSignBytes(ZenvaryVault2 *obj, const unsigned char *data, size_t len,
                                         unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_OpaqueSignString(ZenvaryVault2 *obj, const char *str, unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_OpaqueSignBytesENC(ZenvaryVault2 *obj, const unsigned char *data, size_t len, char **out);
ZV_API int ZenvaryVault2_OpaqueSignStringENC(ZenvaryVault2 *obj, const char *str, char **out);
ZV_API int ZenvaryVault2_OpaqueVerifyBytes(ZenvaryVault2 *obj, const unsigned char *data, size_t len,
                                           unsigned char **out, size_t *outLen);
ZV_API int ZenvaryVault2_OpaqueVerifyString(ZenvaryVault2 *obj, const unsigned char *data, size_t len, char **out);
ZV_API int ZenvaryVault2_OpaqueVerifyBytesENC(ZenvaryVault2 *obj, const char *str, unsigned char **out,
                                              size_t *outLen);
ZV_API int ZenvaryVault2_OpaqueVerifyStringENC(ZenvaryVault2 *obj, const char *str, char **out);
ZV_API int ZenvaryVault2_CreateP7M(ZenvaryVault2 *obj, const char *inFilename, const char *p7mFilename);
ZV_API int ZenvaryVault2_VerifyP7M(ZenvaryVault2 *obj, const char *p7mFilename, const char *outFilename);

#ifdef __cplusplus
}
#endif

#endif /* ZENVARY_H */
